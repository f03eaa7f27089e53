#include "kit/archive/records/internet_date.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quillix {
namespace {

TEST(InternetDate, WritesUtcMillisecondsRoundedTowardThePast) {
  struct Case {
    double seconds;
    std::optional<std::string> text;
  };
  constexpr double firstOfYear0 = -62'167'219'200;
  constexpr double firstOfYear10000 = 253'402'300'800;
  const Case cases[] = {
      {0, "1970-01-01T00:00:00.000Z"},
      {1.9999, "1970-01-01T00:00:01.999Z"},
      {-0.5, "1969-12-31T23:59:59.500Z"},
      {-0.0001, "1969-12-31T23:59:59.999Z"},
      {951'782'400, "2000-02-29T00:00:00.000Z"},
      {1'700'000'000.1235, "2023-11-14T22:13:20.123Z"},
      {firstOfYear0, "0000-01-01T00:00:00.000Z"},
      {firstOfYear0 - 0.001, std::nullopt},
      {firstOfYear10000 - 0.0005, "9999-12-31T23:59:59.999Z"},
      {firstOfYear10000, std::nullopt},
      {1e300, std::nullopt},
      {std::numeric_limits<double>::infinity(), std::nullopt},
      {-std::numeric_limits<double>::infinity(), std::nullopt},
      {std::nan(""), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(internetDateText(c.seconds), c.text) << std::to_string(c.seconds);
}

}  // namespace
}  // namespace quillix
