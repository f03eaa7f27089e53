#include "key_latencies.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace quillix::bench {
namespace {

double ms(std::chrono::nanoseconds time) { return std::chrono::duration<double, std::milli>(time).count(); }

}  // namespace

double Times::percentileMs(double fraction) const {
  if (each.empty()) return 0;
  auto sorted = each;
  std::sort(sorted.begin(), sorted.end());
  const auto rank = static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(sorted.size())));
  return ms(sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1]);
}

double Times::meanMs() const {
  if (each.empty()) return 0;
  return ms(std::accumulate(each.begin(), each.end(), std::chrono::nanoseconds{})) /
         static_cast<double>(each.size());
}

}  // namespace quillix::bench
