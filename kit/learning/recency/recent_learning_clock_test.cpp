#include "kit/learning/recency/recent_learning_clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kit/learning/input_data_error.h"
#include "kit/learning/recency/recent_learning_policy.h"
#include "platform/json/json_error.h"
#include "testing/expect_failure.h"

namespace quillix {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

TEST(RecentLearningPolicy, BoundsAndWindow) {
  struct Case {
    std::int64_t referenceDay;
    std::int64_t windowDays;
    bool valid;
  };
  for (const auto& c : std::vector<Case>{{89, 7, false},
                                         {90, 7, true},
                                         {3'000'000, 7, true},
                                         {3'000'001, 7, false},
                                         {100, 0, false},
                                         {100, 1, true},
                                         {100, 90, true},
                                         {100, 91, false},
                                         {-5, 7, false}}) {
    if (c.valid) {
      EXPECT_NO_THROW(RecentLearningPolicy(c.referenceDay, c.windowDays)) << c.referenceDay << " " << c.windowDays;
    } else {
      EXPECT_FAILURE(RecentLearningPolicy(c.referenceDay, c.windowDays), InputDataError::invalidRecord);
    }
  }

  const RecentLearningPolicy policy(100, 7);
  EXPECT_FALSE(policy.accepts(93));
  EXPECT_TRUE(policy.accepts(94));
  EXPECT_TRUE(policy.accepts(100));
  EXPECT_FALSE(policy.accepts(101));
  const RecentLearningPolicy single(100, 1);
  EXPECT_FALSE(single.accepts(99));
  EXPECT_TRUE(single.accepts(100));
  EXPECT_FALSE(single.accepts(101));
  EXPECT_EQ(policy, RecentLearningPolicy(100, 7));
  EXPECT_NE(policy, single);
  EXPECT_NE(policy, RecentLearningPolicy(101, 7));
}

TEST(RecentLearningClock, ConstructionChecksTheAnchor) {
  struct Case {
    double seconds;
    double uptime;
    std::string session;
    bool valid;
  };
  for (const auto& c : std::vector<Case>{{0, 0, "b", true},
                                         {-0.0, 0, "b", true},
                                         {259'200'000'000.0, 10, "b", true},
                                         {259'200'000'000.5, 10, "b", false},
                                         {-1, 10, "b", false},
                                         {infinity, 10, "b", false},
                                         {nan, 10, "b", false},
                                         {100, -1, "b", false},
                                         {100, nan, "b", false},
                                         {100, infinity, "b", false},
                                         {100, 10, "", false},
                                         {100, 10, std::string(128, 's'), true},
                                         {100, 10, std::string(129, 's'), false},
                                         {100, 10, "\xFF", false}}) {
    if (c.valid) {
      RecentLearningClock clock(c.seconds, c.uptime, c.session);
      EXPECT_TRUE(clock.trusted());
      EXPECT_EQ(clock.lastUptime(), c.uptime);
    } else {
      SCOPED_TRACE(testing::Message() << c.seconds << " " << c.uptime << " " << c.session.size());
      EXPECT_FAILURE(RecentLearningClock(c.seconds, c.uptime, c.session), InputDataError::invalidRecord);
    }
  }
}

// Each case anchors a clock at `anchorSeconds`, uptime 500, in boot "boot-1",
// then reads it in order; a refusal makes every later reading refuse too.
TEST(RecentLearningClock, DayChecksInOrder) {
  constexpr double anchorUptime = 500;
  constexpr double noon = 1000 * 86'400.0 + 43'200;  // day 1000, 12:00 UTC
  constexpr double midnight = 1001 * 86'400.0;
  struct Reading {
    double wallFromDerived;  // wall time minus the derived time
    double uptime;
    std::string session;
    std::optional<std::int64_t> day;
  };
  struct Case {
    std::string name;
    double anchorSeconds;
    std::vector<Reading> readings;
  };
  const std::vector<Case> cases{
      {"at the anchor", noon, {{0, 500, "boot-1", 1000}}},
      {"the last second of the anchor's week", noon, {{0, 500 + 604'800, "boot-1", 1007}}},
      {"past the week, and then for good",
       noon,
       {{0, 500 + 604'800.5, "boot-1", std::nullopt}, {0, 510, "boot-1", std::nullopt}}},
      {"wall a day ahead or behind", noon, {{86'400, 600, "boot-1", 1000}, {-86'400, 700, "boot-1", 1000}}},
      {"wall more than a day ahead", noon, {{86'400.5, 600, "boot-1", std::nullopt}}},
      {"wall more than a day behind", noon, {{-86'400.5, 600, "boot-1", std::nullopt}}},
      {"uptime runs back past the last reading",
       noon,
       {{0, 600, "boot-1", 1000}, {0, 590, "boot-1", std::nullopt}, {0, 700, "boot-1", std::nullopt}}},
      {"the same uptime again", noon, {{0, 600, "boot-1", 1000}, {0, 600, "boot-1", 1000}}},
      {"uptime below the anchor", noon, {{0, 499, "boot-1", std::nullopt}}},
      {"another boot", noon, {{0, 600, "boot-2", std::nullopt}, {0, 601, "boot-1", std::nullopt}}},
      {"non-finite wall", noon, {{nan, 600, "boot-1", std::nullopt}}},
      {"non-finite uptime", noon, {{0, infinity, "boot-1", std::nullopt}}},
      {"the second before midnight and midnight",
       midnight - 1,
       {{0, 500, "boot-1", 1000}, {0, 501, "boot-1", 1001}}},
      {"derived time past the latest day",
       RecentLearningClock::latestUnixSeconds,
       {{0, 500, "boot-1", 3'000'000}, {0, 501, "boot-1", std::nullopt}}},
  };
  for (const auto& c : cases) {
    RecentLearningClock clock(c.anchorSeconds, anchorUptime, "boot-1");
    for (const auto& reading : c.readings) {
      const double derived = (reading.uptime + c.anchorSeconds) - anchorUptime;
      const double lastBefore = clock.lastUptime();
      EXPECT_EQ(clock.day(derived + reading.wallFromDerived, reading.uptime, reading.session), reading.day)
          << c.name << " at uptime " << reading.uptime;
      EXPECT_EQ(clock.trusted(), reading.day.has_value()) << c.name;
      EXPECT_EQ(clock.lastUptime(), reading.day ? reading.uptime : lastBefore) << c.name;
    }
  }
}

TEST(RecentLearningClock, JsonRoundTripsExactly) {
  RecentLearningClock clock(1'700'000'000.1 + 0.2, 12.345678901234567, "boot-1");
  ASSERT_TRUE(clock.day(1'700'000'100.0, 100.1, "boot-1"));
  const auto text = json::write(clock.toJson());
  const auto decoded = RecentLearningClock::fromJson(json::parse(text));
  EXPECT_EQ(decoded, clock);
  EXPECT_EQ(json::write(decoded.toJson()), text);

  clock.day(0, 0, "boot-1");
  ASSERT_FALSE(clock.trusted());
  EXPECT_EQ(RecentLearningClock::fromJson(clock.toJson()), clock);
}

TEST(RecentLearningClock, DecodingChecksAnchorAndLastUptime) {
  const json::Value good = json::parse(
      R"({"anchorUnixSeconds":86400000,"anchorUptime":50.5,"bootSession":"b","lastUptime":60,"trusted":true})");
  auto with = [&](const char* key, json::Value value) {
    json::Value changed = good;
    changed[key] = std::move(value);
    return changed;
  };
  auto without = [&](const char* key) {
    json::Value changed = good;
    changed.erase(key);
    return changed;
  };
  EXPECT_EQ(RecentLearningClock::fromJson(good).day(86'400'010, 60, "b"), 1000);
  EXPECT_EQ(RecentLearningClock::fromJson(with("lastUptime", 50.5)).lastUptime(), 50.5);
  EXPECT_FAILURE(RecentLearningClock::fromJson(with("lastUptime", 50.4)), InputDataError::invalidRecord);
  EXPECT_FAILURE(RecentLearningClock::fromJson(with("anchorUnixSeconds", -1)), InputDataError::invalidRecord);
  EXPECT_FAILURE(RecentLearningClock::fromJson(with("bootSession", "")), InputDataError::invalidRecord);
  EXPECT_FAILURE(RecentLearningClock::fromJson(with("lastUptime", "60")), json::JsonError::wrongType);
  EXPECT_FAILURE(RecentLearningClock::fromJson(without("trusted")), json::JsonError::missingKey);
  EXPECT_FAILURE(RecentLearningClock::fromJson(with("lastUptime", infinity)), InputDataError::invalidRecord);

  auto untrusted = RecentLearningClock::fromJson(with("trusted", false));
  EXPECT_FALSE(untrusted.day(86'400'010, 60, "b"));
}

}  // namespace
}  // namespace quillix
