#include "platform/clock/time_zone.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace quillix {
namespace {

// Sets TZ for one test and puts it back afterwards.
class ZoneVariable {
 public:
  explicit ZoneVariable(const char* value) {
    if (const char* old = std::getenv("TZ")) saved_ = old;
    value ? setenv("TZ", value, 1) : unsetenv("TZ");
  }
  ~ZoneVariable() { saved_ ? setenv("TZ", saved_->c_str(), 1) : unsetenv("TZ"); }

 private:
  std::optional<std::string> saved_;
};

constexpr double july2024 = 1'720'000'000;    // 2024-07-03
constexpr double january2024 = 1'705'000'000;  // 2024-01-11

TEST(TimeZone, OffsetsFollowTheZoneAndItsSummerTime) {
  struct Case {
    const char* zone;
    double at;
    std::int32_t offset;
  };
  const Case cases[] = {
      {"UTC", july2024, 0},
      {"Asia/Kolkata", july2024, 19'800},
      {"America/St_Johns", july2024, -9'000},
      {"America/St_Johns", january2024, -12'600},
      {"Europe/Berlin", january2024, 3'600},
      {"Asia/Shanghai", -1e9, 28'800},
  };
  for (const auto& c : cases) {
    const auto zone = TimeZone::named(c.zone);
    ASSERT_TRUE(zone) << c.zone;
    EXPECT_EQ(zone->identifier(), c.zone);
    EXPECT_EQ(zone->offsetSeconds(c.at), c.offset) << c.zone << " " << c.at;
  }
}

TEST(TimeZone, AnUnknownNameIsNoZone) {
  for (const char* name : {"", "Mars/Olympus_Mons", "Etc/Unknown"}) EXPECT_FALSE(TimeZone::named(name)) << name;
}

TEST(TimeZone, TheCurrentZoneFollowsTz) {
  {
    ZoneVariable zone("Asia/Tokyo");
    EXPECT_EQ(TimeZone::current().identifier(), "Asia/Tokyo");
  }
  {
    ZoneVariable zone("America/St_Johns");
    EXPECT_EQ(TimeZone::current().offsetSeconds(july2024), -9'000);
  }
  ZoneVariable zone(nullptr);
  EXPECT_FALSE(TimeZone::current().identifier().empty());
}

}  // namespace
}  // namespace quillix
