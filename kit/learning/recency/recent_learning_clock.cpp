#include "kit/learning/recency/recent_learning_clock.h"

#include <cmath>

#include "kit/learning/input_data_error.h"
#include "platform/failure.h"
#include "platform/json/json_read.h"
#include "platform/text/utf8.h"

namespace quillix {
namespace {

constexpr double secondsPerDay = 86'400.0;

bool isValidTime(double seconds) {
  return std::isfinite(seconds) && seconds >= 0 && seconds <= RecentLearningClock::latestUnixSeconds;
}

bool isValidUptime(double uptime) { return std::isfinite(uptime) && uptime >= 0; }

bool isValidBootSession(std::string_view session) {
  return !session.empty() && session.size() <= RecentLearningClock::maximumBootSessionBytes &&
         text::isValidUtf8(session);
}

}  // namespace

RecentLearningClock::RecentLearningClock(double authenticatedUnixSeconds, double uptime, std::string bootSession)
    : anchorUnixSeconds_(authenticatedUnixSeconds),
      anchorUptime_(uptime),
      bootSession_(std::move(bootSession)),
      lastUptime_(uptime) {
  if (!isValidTime(anchorUnixSeconds_) || !isValidUptime(anchorUptime_) || !isValidBootSession(bootSession_)) {
    fail(InputDataError::invalidRecord);
  }
}

bool RecentLearningClock::wellFormed() const {
  return isValidTime(anchorUnixSeconds_) && isValidUptime(anchorUptime_) && std::isfinite(lastUptime_) &&
         lastUptime_ >= anchorUptime_ && isValidBootSession(bootSession_);
}

std::optional<std::int64_t> RecentLearningClock::day(double wallUnixSeconds, double uptime,
                                                     std::string_view bootSession) {
  auto result = dated(wallUnixSeconds, uptime, bootSession);
  if (result) {
    lastUptime_ = uptime;
  } else {
    trusted_ = false;
  }
  return result;
}

std::optional<std::int64_t> RecentLearningClock::dated(double wall, double uptime, std::string_view session) {
  if (!trusted_ || !wellFormed()) return std::nullopt;
  if (!std::isfinite(wall) || !std::isfinite(uptime)) return std::nullopt;
  if (session != bootSession_) return std::nullopt;
  // Uptime never runs backwards within a boot, and an anchor lasts a week.
  if (uptime < anchorUptime_ || uptime < lastUptime_) return std::nullopt;
  if (uptime - anchorUptime_ > anchorLifetime) return std::nullopt;
  const double derived = (uptime + anchorUnixSeconds_) - anchorUptime_;
  if (std::fabs(wall - derived) > wallClockTolerance) return std::nullopt;
  if (derived < 0 || derived > latestUnixSeconds) return std::nullopt;
  return static_cast<std::int64_t>(std::floor(derived / secondsPerDay));
}

json::Value RecentLearningClock::toJson() const {
  return {{"anchorUnixSeconds", anchorUnixSeconds_},
          {"anchorUptime", anchorUptime_},
          {"bootSession", bootSession_},
          {"lastUptime", lastUptime_},
          {"trusted", trusted_}};
}

RecentLearningClock RecentLearningClock::fromJson(const json::Value& value) {
  RecentLearningClock clock(json::read<double>(value, "anchorUnixSeconds"), json::read<double>(value, "anchorUptime"),
                            json::read<std::string>(value, "bootSession"));
  const auto lastUptime = json::read<double>(value, "lastUptime");
  const auto trusted = json::read<bool>(value, "trusted");
  if (!std::isfinite(lastUptime) || lastUptime < clock.anchorUptime_) fail(InputDataError::invalidRecord);
  clock.lastUptime_ = lastUptime;
  clock.trusted_ = trusted;
  return clock;
}

}  // namespace quillix
