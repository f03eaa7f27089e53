#include "platform/clock/clock.h"

#include <gtest/gtest.h>

namespace quillix {
namespace {

TEST(SystemClock, UptimeNeverRunsBackwards) {
  const Clock& clock = Clock::system();
  double first = clock.uptime();
  EXPECT_GE(clock.uptime(), first);
  EXPECT_GT(first, 0.0);
}

TEST(SystemClock, BootSessionIsStableWithinOneBoot) {
  const Clock& clock = Clock::system();
  std::string session = clock.bootSession();
  EXPECT_EQ(session.size(), 36u);
  EXPECT_EQ(clock.bootSession(), session);
}

TEST(SystemClock, WallClockIsAfterTheProjectBegan) {
  EXPECT_GT(Clock::system().now(), 1'700'000'000u);
}

TEST(SystemClock, FractionalWallTimeAgreesWithWholeSeconds) {
  const Clock& clock = Clock::system();
  std::uint64_t before = clock.now();
  double wall = clock.wallTime();
  std::uint64_t after = clock.now();
  EXPECT_GE(wall, static_cast<double>(before));
  EXPECT_LT(wall, static_cast<double>(after + 1));
}

}  // namespace
}  // namespace quillix
