#include "app/settings/devices/invitation_countdown.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace quillix {

std::uint64_t remainingLifetime(std::uint64_t expiresAt, double wallTime) {
  constexpr auto kLatest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (expiresAt > kLatest) return 0;
  // Not a number, or before 1970: the earliest time there is.
  std::uint64_t now = 0;
  if (wallTime >= 1.0) {
    // At or beyond the expiry's range there is nothing left; this also keeps the conversion defined.
    if (wallTime >= static_cast<double>(kLatest)) return 0;
    now = static_cast<std::uint64_t>(std::trunc(wallTime));
  }
  return expiresAt > now ? expiresAt - now : 0;
}

std::string countdownText(std::uint64_t remaining) {
  char clock[32];
  std::snprintf(clock, sizeof clock, "%llu:%02llu", static_cast<unsigned long long>(remaining / 60),
                static_cast<unsigned long long>(remaining % 60));
  return std::string(clock) + " 后失效 · 仅限一台设备";
}

}  // namespace quillix
