#include "platform/http/network_metrics.h"

#include <gtest/gtest.h>

#include "platform/failure.h"
#include "platform/http/task_metrics.h"
#include "platform/json/json_error.h"
#include "testing/expect_failure.h"
#include "testing/required_keys.h"

namespace quillix::http {
namespace {

InputNetworkUsage rowOf(InputNetworkLane lane) {
  return InputNetworkMetrics::snapshot().at(static_cast<std::size_t>(lane));
}

TEST(NetworkLane, RawValuesBothWays) {
  const std::vector<std::string> expected = {"clipboardLive", "relay", "activityArchive", "recentLearning",
                                             "cloudLearning"};
  ASSERT_EQ(allNetworkLanes.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(rawValue(allNetworkLanes[i]), expected[i]);
    EXPECT_EQ(networkLaneFromRaw(expected[i]), allNetworkLanes[i]);
  }
  for (const char* other : {"Relay", "", "relay ", "clipboard"}) EXPECT_FALSE(networkLaneFromRaw(other)) << other;
}

// The counters are the process's: other tests of the process have added to them.
class NetworkMetrics : public ::testing::Test {
 protected:
  void SetUp() override { InputNetworkMetrics::resetForTesting(); }
};

TEST_F(NetworkMetrics, SnapshotBeforeAnyTaskHasFiveZeroRowsInLaneOrder) {
  const std::vector<InputNetworkUsage> rows = InputNetworkMetrics::snapshot();
  ASSERT_EQ(rows.size(), 5u);
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i], InputNetworkUsage{allNetworkLanes[i]});
}

TEST_F(NetworkMetrics, RecordAddsEachTransactionByItsKind) {
  struct Case {
    const char* name;
    TaskMetrics metrics;
    InputNetworkUsage added;
  };
  const InputNetworkLane lane = InputNetworkLane::cloudLearning;
  const std::vector<Case> cases = {
      {"no transaction", {}, {lane, 1, 0, 0, 0, 0, 0, 0, 0}},
      {"new connection", {{{10, 20, 30, 40, FetchType::networkLoad, false}}}, {lane, 1, 1, 10, 20, 30, 40, 0, 1}},
      {"reused connection", {{{1, 2, 3, 4, FetchType::networkLoad, true}}}, {lane, 1, 1, 1, 2, 3, 4, 1, 0}},
      {"negative counts", {{{-1, -5, 7, -9, FetchType::networkLoad, true}}}, {lane, 1, 1, 0, 0, 7, 0, 1, 0}},
      {"cache fetch", {{{5, 6, 7, 8, FetchType::localCache, false}}}, {lane, 1, 1, 5, 6, 7, 8, 0, 0}},
      {"server push", {{{1, 1, 1, 1, FetchType::serverPush, true}}}, {lane, 1, 1, 1, 1, 1, 1, 0, 0}},
      {"two transactions",
       {{{1, 0, 1, 0, FetchType::networkLoad, false}, {2, 0, 2, 0, FetchType::networkLoad, true}}},
       {lane, 1, 2, 3, 0, 3, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    const std::vector<InputNetworkUsage> before = InputNetworkMetrics::snapshot();
    InputNetworkMetrics::record(c.metrics, lane);
    const std::vector<InputNetworkUsage> after = InputNetworkMetrics::snapshot();
    const InputNetworkUsage& b = before[4];
    const InputNetworkUsage& a = after[4];
    const InputNetworkUsage delta{lane,
                                  a.tasks - b.tasks,
                                  a.transactions - b.transactions,
                                  a.requestHeaderBytes - b.requestHeaderBytes,
                                  a.requestBodyBytes - b.requestBodyBytes,
                                  a.responseHeaderBytes - b.responseHeaderBytes,
                                  a.responseBodyBytes - b.responseBodyBytes,
                                  a.reusedNetworkTransactions - b.reusedNetworkTransactions,
                                  a.nonReusedNetworkTransactions - b.nonReusedNetworkTransactions};
    EXPECT_EQ(delta, c.added) << c.name;
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(after[i], before[i]) << c.name << ": other lane changed";
  }
}

TEST_F(NetworkMetrics, SnapshotIsAnIndependentCopy) {
  std::vector<InputNetworkUsage> rows = InputNetworkMetrics::snapshot();
  rows[1].tasks = 99;
  EXPECT_EQ(rowOf(InputNetworkLane::relay).tasks, 0);
}

TEST(NetworkUsage, JsonHasNineKeysAndDecodingNeedsThemAll) {
  const InputNetworkUsage usage{InputNetworkLane::recentLearning, 1, 2, 3, 4, 5, 6, 7,
                                std::numeric_limits<std::int64_t>::max()};
  const json::Value value = usage.toJson();
  EXPECT_EQ(json::write(value),
            R"({"lane":"recentLearning","nonReusedNetworkTransactions":9223372036854775807,"requestBodyBytes":4,)"
            R"("requestHeaderBytes":3,"responseBodyBytes":6,"responseHeaderBytes":5,"reusedNetworkTransactions":7,)"
            R"("tasks":1,"transactions":2})");
  EXPECT_EQ(InputNetworkUsage::fromJson(value), usage);

  json::Value extra = value;
  extra["unknown"] = "ignored";
  EXPECT_EQ(InputNetworkUsage::fromJson(extra), usage);

  quillix::testing::expectEveryKeyRequired(value, [](const json::Value& v) { return InputNetworkUsage::fromJson(v); });
  json::Value wrongLane = value;
  wrongLane["lane"] = "Relay";
  EXPECT_FAILURE(InputNetworkUsage::fromJson(wrongLane), json::JsonError::invalidValue);
  json::Value fraction = value;
  fraction["tasks"] = 1.5;
  EXPECT_FAILURE(InputNetworkUsage::fromJson(fraction), json::JsonError::invalidValue);
}

}  // namespace
}  // namespace quillix::http
