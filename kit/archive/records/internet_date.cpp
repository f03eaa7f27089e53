#include "kit/archive/records/internet_date.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace quillix {
namespace {

using namespace std::chrono;

constexpr double millisecondsPerDay = 86'400'000.0;
// The first millisecond of the year 0 and the first of the year 10000.
const double earliest = sys_days(year(0) / January / 1).time_since_epoch().count() * millisecondsPerDay;
const double beyond = sys_days(year(10000) / January / 1).time_since_epoch().count() * millisecondsPerDay;

}  // namespace

std::optional<std::string> internetDateText(double unixSeconds) {
  if (!std::isfinite(unixSeconds)) return std::nullopt;
  const double milliseconds = std::floor(unixSeconds * 1000.0);
  if (!(milliseconds >= earliest && milliseconds < beyond)) return std::nullopt;
  const sys_time<std::chrono::milliseconds> instant{std::chrono::milliseconds(static_cast<std::int64_t>(milliseconds))};
  const auto day = floor<days>(instant);
  const year_month_day date(day);
  const hh_mm_ss time(instant - day);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u" "T%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()), static_cast<int>(time.subseconds().count()));
  return std::string(text);
}

}  // namespace quillix
