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

TEST(LocalTimeZoneName, TakesTheZoneThatTzNames) {
  struct Case {
    const char* tz;
    const char* name;
  };
  for (const auto& [tz, name] : {Case{"Asia/Shanghai", "Asia/Shanghai"}, Case{":Europe/Berlin", "Europe/Berlin"}}) {
    ZoneVariable zone(tz);
    EXPECT_EQ(localTimeZoneName(), name) << tz;
  }
}

TEST(LocalTimeZoneName, AZoneFileOrNoVariableFallsBackToTheSystemZone) {
  std::string system;
  {
    ZoneVariable zone(nullptr);
    system = localTimeZoneName();
  }
  EXPECT_FALSE(system.empty());
  EXPECT_NE(system.front(), '/');
  for (const char* tz : {"", ":", "/usr/share/zoneinfo/Asia/Tokyo"}) {
    ZoneVariable zone(tz);
    EXPECT_EQ(localTimeZoneName(), system) << tz;
  }
}

}  // namespace
}  // namespace quillix
