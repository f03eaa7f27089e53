#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/json/json.h"

namespace quillix {

// Turns readings of wall time, uptime and boot session into trusted day
// numbers, carried forward on the monotonic uptime from an authenticated
// anchor. The wall clock only vetoes; the first refusal is permanent.
class RecentLearningClock {
 public:
  static constexpr double latestUnixSeconds = 259'200'000'000.0;  // day 3,000,000
  static constexpr double anchorLifetime = 604'800.0;              // a week of uptime
  static constexpr double wallClockTolerance = 86'400.0;
  static constexpr std::size_t maximumBootSessionBytes = 128;

  // Throws Failure<InputDataError>(invalidRecord) for an unusable anchor.
  RecentLearningClock(double authenticatedUnixSeconds, double uptime, std::string bootSession);

  double anchorUnixSeconds() const { return anchorUnixSeconds_; }
  double anchorUptime() const { return anchorUptime_; }
  const std::string& bootSession() const { return bootSession_; }
  double lastUptime() const { return lastUptime_; }
  bool trusted() const { return trusted_; }

  // The trusted day number, advancing the last uptime; nothing on any doubt,
  // after which the clock stays untrusted for good. Never throws.
  std::optional<std::int64_t> day(double wallUnixSeconds, double uptime, std::string_view bootSession);

  json::Value toJson() const;
  // The anchor passes the construction checks; "lastUptime" must be finite
  // and not below the anchor's uptime. Else invalidRecord; JSON errors pass.
  static RecentLearningClock fromJson(const json::Value& value);

  friend bool operator==(const RecentLearningClock&, const RecentLearningClock&) = default;

 private:
  bool wellFormed() const;
  std::optional<std::int64_t> dated(double wallUnixSeconds, double uptime, std::string_view bootSession);

  double anchorUnixSeconds_;
  double anchorUptime_;
  std::string bootSession_;
  double lastUptime_;
  bool trusted_ = true;
};

}  // namespace quillix
