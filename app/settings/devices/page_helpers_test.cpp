#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "app/settings/devices/access_code_filter.h"
#include "app/settings/devices/invitation_countdown.h"
#include "app/settings/devices/last_seen_text.h"

namespace quillix {
namespace {

TEST(AccessCodeFilter, OnlyTheFirstSixAsciiDigitsSurvive) {
  const struct {
    const char* typed;
    const char* kept;
  } cases[] = {
      {"a1-2 3b456789", "123456"},
      {"１２３", ""},                // full-width digits
      {"١٢٣٤٥٦", ""},              // Arabic-Indic digits
      {"12\n34\t56", "123456"},
      {"12345", "12345"},
      {"", ""},
      {"٣1٣2٣3٣4٣5٣6٣7", "123456"},  // other scripts' digits between ASCII ones
  };
  for (const auto& c : cases) EXPECT_EQ(filteredAccessCode(c.typed), c.kept) << c.typed;
}

TEST(InvitationCountdown, RemainingSecondsReadAsMinutesAndPaddedSeconds) {
  const struct {
    std::uint64_t remaining;
    const char* clock;
  } cases[] = {{290, "4:50"}, {600, "10:00"}, {61, "1:01"}, {1, "0:01"}, {3600, "60:00"}, {59, "0:59"}};
  for (const auto& c : cases) {
    EXPECT_EQ(countdownText(c.remaining), std::string(c.clock) + " 后失效 · 仅限一台设备") << c.remaining;
  }
}

TEST(InvitationCountdown, TheLifetimeIsCountedWithoutOverflow) {
  constexpr std::uint64_t kNow = 1'700'000'000;
  constexpr auto kSignedMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  const struct {
    const char* name;
    std::uint64_t expiresAt;
    double wallTime;
    std::uint64_t remaining;
  } cases[] = {
      {"live", kNow + 290, kNow, 290},
      {"fraction dropped", kNow + 290, kNow + 0.999, 290},
      {"last second", kNow + 1, kNow, 1},
      {"at expiry", kNow, kNow, 0},
      {"past expiry", kNow - 5, kNow, 0},
      {"expiry beyond the signed range", kSignedMax + 1, kNow, 0},
      {"largest expiry", std::numeric_limits<std::uint64_t>::max(), kNow, 0},
      {"largest signed expiry", kSignedMax, 0, kSignedMax},
      {"clock before 1970", 100, -5'000'000.0, 100},
      {"clock beyond the range", kNow, 1e30, 0},
      {"clock not a number", 100, std::numeric_limits<double>::quiet_NaN(), 100},
  };
  for (const auto& c : cases) EXPECT_EQ(remainingLifetime(c.expiresAt, c.wallTime), c.remaining) << c.name;
}

TEST(LastSeenText, ElapsedTimeIsToldInTheLargestWholeUnit) {
  constexpr std::uint64_t kNow = 1'700'000'000;
  const struct {
    std::uint64_t ago;
    const char* text;
  } cases[] = {
      {0, "刚刚"},          {59, "刚刚"},          {60, "1 分钟前"},    {3599, "59 分钟前"},
      {3600, "1 小时前"},   {86'399, "23 小时前"}, {86'400, "1 天前"}, {45 * 86'400 + 10, "45 天前"},
  };
  for (const auto& c : cases) EXPECT_EQ(lastSeenText(kNow - c.ago, kNow), c.text) << c.ago;
  // A member's clock ahead of ours.
  EXPECT_EQ(lastSeenText(kNow + 600, kNow), "刚刚");
}

}  // namespace
}  // namespace quillix
