#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quillix {

// A time zone of the IANA database as ICU holds it. Values are immutable
// and any thread may use them.
class TimeZone {
 public:
  // The process's zone as ICU finds it from TZ and /etc/localtime, read
  // afresh on every call; UTC when neither names a zone ICU knows.
  static TimeZone current();
  // Nothing for an identifier ICU does not know.
  static std::optional<TimeZone> named(std::string_view identifier);

  // The IANA name.
  const std::string& identifier() const { return identifier_; }
  // The zone's offset from UTC at an instant of Unix seconds, east positive.
  std::int32_t offsetSeconds(double unixSeconds) const;

  friend bool operator==(const TimeZone& a, const TimeZone& b) { return a.identifier_ == b.identifier_; }

 private:
  struct Zone;
  explicit TimeZone(std::shared_ptr<const Zone> zone);

  std::shared_ptr<const Zone> zone_;
  std::string identifier_;
};

}  // namespace quillix
