#pragma once

#include <chrono>
#include <vector>

namespace quillix::bench {

// The round trips of one engine's key presses and their summary in milliseconds.
struct KeyLatencies {
  std::vector<std::chrono::nanoseconds> roundTrips;
  int unhandled = 0;

  // The nearest-rank percentile, 0 < `fraction` <= 1; 0 without presses.
  double percentileMs(double fraction) const;
  double maxMs() const { return percentileMs(1.0); }
  double meanMs() const;
};

}  // namespace quillix::bench
