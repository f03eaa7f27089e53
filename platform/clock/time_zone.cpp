#include "platform/clock/time_zone.h"

#include <unicode/timezone.h>
#include <unicode/ucal.h>
#include <unicode/unistr.h>

namespace quillix {

struct TimeZone::Zone {
  std::unique_ptr<const icu::TimeZone> zone;
};

namespace {

// ICU gives its unknown zone, "Etc/Unknown", for a name it does not know.
bool isUnknown(const icu::TimeZone& zone) {
  icu::UnicodeString id;
  return zone.getID(id) == icu::UnicodeString(UCAL_UNKNOWN_ZONE_ID);
}

}  // namespace

TimeZone::TimeZone(std::shared_ptr<const Zone> zone) : zone_(std::move(zone)) {
  icu::UnicodeString id;
  zone_->zone->getID(id);
  id.toUTF8String(identifier_);
}

TimeZone TimeZone::current() {
  std::unique_ptr<const icu::TimeZone> detected(icu::TimeZone::detectHostTimeZone());
  if (detected == nullptr || isUnknown(*detected)) return *named("UTC");
  return TimeZone(std::make_shared<const Zone>(Zone{std::move(detected)}));
}

std::optional<TimeZone> TimeZone::named(std::string_view identifier) {
  std::unique_ptr<const icu::TimeZone> zone(icu::TimeZone::createTimeZone(
      icu::UnicodeString::fromUTF8(icu::StringPiece(identifier.data(), static_cast<std::int32_t>(identifier.size())))));
  if (zone == nullptr || isUnknown(*zone)) return std::nullopt;
  return TimeZone(std::make_shared<const Zone>(Zone{std::move(zone)}));
}

std::int32_t TimeZone::offsetSeconds(double unixSeconds) const {
  std::int32_t raw = 0;
  std::int32_t daylight = 0;
  UErrorCode status = U_ZERO_ERROR;
  zone_->zone->getOffset(unixSeconds * 1000.0, false, raw, daylight, status);
  if (U_FAILURE(status)) return 0;
  return (raw + daylight) / 1000;
}

}  // namespace quillix
