#pragma once

#include <chrono>
#include <vector>

namespace quillix::bench {

// Times of one engine's key presses in milliseconds: nearest-rank
// percentiles (0 < `fraction` <= 1), the largest and the mean; 0 without
// presses.
struct Times {
  std::vector<std::chrono::nanoseconds> each;

  double percentileMs(double fraction) const;
  double maxMs() const { return percentileMs(1.0); }
  double meanMs() const;
};

// Per press, the time to its answer and the time until its page was final.
struct KeyLatencies {
  Times roundTrips;
  Times pageFinals;
  int unhandled = 0;
};

}  // namespace quillix::bench
