#include "kit/learning/recency/recent_learning_entry.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "kit/learning/input_data_error.h"
#include "kit/learning/recency/recency_json.h"
#include "platform/json/json_error.h"
#include "platform/json/json_stream_read.h"
#include "testing/expect_failure.h"
#include "testing/recency_fixtures.h"

namespace quillix {
namespace {

using testing::learnedWord;
using testing::recencyEntry;
using testing::ReplicaCounts;
using Buckets = std::vector<RecentLearningBucket>;

Buckets onePerDay(std::int64_t days) {
  Buckets buckets;
  for (std::int64_t day = 0; day < days; ++day) buckets.push_back({1000 + day, {{"A", 1}}});
  return buckets;
}

ReplicaCounts manyReplicas(std::size_t n) {
  ReplicaCounts counts;
  for (std::size_t i = 0; i < n; ++i) counts["r" + std::to_string(i)] = 1;
  return counts;
}

TEST(RecentLearningEntry, ValidateBucketRules) {
  struct Case {
    std::string name;
    ReplicaCounts cumulative;
    Buckets buckets;
    std::optional<InputDataError> error;
  };
  const std::vector<Case> cases{
      {"no buckets", {{"A", 5}}, {}, std::nullopt},
      {"90 buckets", {{"A", 1000}}, onePerDay(90), std::nullopt},
      {"91 buckets", {{"A", 1000}}, onePerDay(91), InputDataError::oversized},
      {"first and last day", {{"A", 5}}, {{0, {{"A", 1}}}, {3'000'000, {{"A", 1}}}}, std::nullopt},
      {"day before the first", {{"A", 5}}, {{-1, {{"A", 1}}}}, InputDataError::invalidRecord},
      {"day after the last", {{"A", 5}}, {{3'000'001, {{"A", 1}}}}, InputDataError::invalidRecord},
      {"a day twice", {{"A", 5}}, {{10, {{"A", 1}}}, {10, {{"A", 1}}}}, InputDataError::invalidRecord},
      {"no replica", {{"A", 5}}, {{10, {}}}, InputDataError::invalidRecord},
      {"64 replicas", manyReplicas(64), {{10, manyReplicas(64)}}, std::nullopt},
      {"65 replicas", manyReplicas(64), {{10, manyReplicas(65)}}, InputDataError::invalidRecord},
      {"days add up to the cumulative count", {{"A", 5}}, {{10, {{"A", 3}}}, {11, {{"A", 2}}}}, std::nullopt},
      {"first day one over", {{"A", 5}}, {{10, {{"A", 4}}}, {11, {{"A", 2}}}}, InputDataError::invalidRecord},
      {"second day one over", {{"A", 5}}, {{10, {{"A", 3}}}, {11, {{"A", 3}}}}, InputDataError::invalidRecord},
      {"one day above the count", {{"A", 5}}, {{10, {{"A", 6}}}}, InputDataError::invalidRecord},
      {"replica without a cumulative count", {{"A", 5}}, {{10, {{"B", 1}}}}, InputDataError::invalidRecord},
      {"no cumulative counts at all", {}, {{10, {{"A", 1}}}}, InputDataError::invalidRecord},
      {"a count of zero", {{"A", 5}}, {{10, {{"A", 0}}}}, InputDataError::invalidRecord},
      {"replicas are summed apart",
       {{"A", 2}, {"B", 2}},
       {{10, {{"A", 2}, {"B", 1}}}, {11, {{"B", 1}}}},
       std::nullopt},
  };
  for (const auto& c : cases) {
    const auto entry = recencyEntry(learnedWord("ni hao", "你好", c.cumulative), c.buckets);
    SCOPED_TRACE(c.name);
    if (c.error) {
      InputDataError expected = *c.error;
      EXPECT_FAILURE(entry.validate(), expected);
    } else {
      EXPECT_NO_THROW(entry.validate());
    }
  }
  // The word's own rules come first.
  EXPECT_FAILURE(recencyEntry(learnedWord("ni3", "你", {{"A", 1}})).validate(), InputDataError::invalidRecord);
}

TEST(RecentLearningEntry, NormalizedKeepsTheWindowInDayOrder) {
  Buckets buckets;
  for (std::int64_t day : {101, 96, 93, 100, 94, 99, 95, 98, 97}) buckets.push_back({day, {{"A", 1}}});
  const auto entry = recencyEntry(learnedWord("a", "啊", {{"A", 20}}), buckets);
  const auto normalized = entry.normalized(RecentLearningPolicy(100, 7));
  std::vector<std::int64_t> days;
  for (const auto& bucket : normalized.buckets) days.push_back(bucket.day);
  EXPECT_EQ(days, (std::vector<std::int64_t>{94, 95, 96, 97, 98, 99, 100}));
  EXPECT_EQ(normalized.word, entry.word);
  EXPECT_FAILURE(recencyEntry(learnedWord("a", "啊", {{"A", 1}}), {{100, {{"A", 2}}}}).normalized(RecentLearningPolicy(100, 7)),
                 InputDataError::invalidRecord);
}

TEST(RecentLearningEntry, MergingEqualGenerationsTakesTheLargerCountPerDayAndReplica) {
  const RecentLearningPolicy policy(100, 30);
  const auto self = recencyEntry(learnedWord("a", "啊", {{"A", 10}, {"B", 10}}), {{5 + 90, {{"A", 2}, {"B", 1}}}});
  const auto other =
      recencyEntry(learnedWord("a", "啊", {{"A", 10}}), {{6 + 90, {{"A", 1}}}, {5 + 90, {{"A", 3}}}, {10, {{"A", 1}}}});
  const auto merged = self.merging(other, policy);
  EXPECT_EQ(merged.buckets, (Buckets{{95, {{"A", 3}, {"B", 1}}}, {96, {{"A", 1}}}}));
  EXPECT_EQ(merged.word.counts, (ReplicaCounts{{"A", 10}, {"B", 10}}));
}

TEST(RecentLearningEntry, MergingAcrossGenerationsTakesTheHigherSideWhole) {
  const RecentLearningPolicy policy(100, 7);
  const auto older = recencyEntry(learnedWord("a", "啊", {{"A", 5}}, 1), {{100, {{"A", 5}}}});
  const auto newer = recencyEntry(learnedWord("a", "啊", {{"B", 1}}, 2));
  for (const auto& merged : {older.merging(newer, policy), newer.merging(older, policy)}) {
    EXPECT_TRUE(merged.buckets.empty());
    EXPECT_EQ(merged.word.counts, (ReplicaCounts{{"B", 1}}));
    EXPECT_EQ(merged.word.generation, 2u);
  }
  const auto newerDated = recencyEntry(learnedWord("a", "啊", {{"B", 3}}, 2), {{99, {{"B", 2}}}});
  EXPECT_EQ(older.merging(newerDated, policy).buckets, (Buckets{{99, {{"B", 2}}}}));
}

TEST(RecentLearningEntry, MergingRefusals) {
  const RecentLearningPolicy policy(100, 7);
  auto pinnedWord = learnedWord("a", "啊", {{"A", 1}});
  pinnedWord.pinned = true;
  pinnedWord.pinVersion = {3, "A"};
  auto unpinnedWord = pinnedWord;
  unpinnedWord.pinned = false;
  EXPECT_FAILURE(recencyEntry(pinnedWord).merging(recencyEntry(unpinnedWord), policy), InputDataError::invalidRecord);
  unpinnedWord.pinVersion = {4, "A"};
  EXPECT_FALSE(recencyEntry(pinnedWord).merging(recencyEntry(unpinnedWord), policy).word.pinned);

  EXPECT_FAILURE(recencyEntry(learnedWord("a", "啊")).merging(recencyEntry(learnedWord("a", "阿")), policy),
                 InputDataError::invalidRecord);
  // Each side is valid, but the per-day maxima add up to more than the count.
  const auto self = recencyEntry(learnedWord("a", "啊", {{"A", 5}}), {{99, {{"A", 5}}}});
  const auto other = recencyEntry(learnedWord("a", "啊", {{"A", 5}}), {{100, {{"A", 5}}}});
  EXPECT_FAILURE(self.merging(other, policy), InputDataError::invalidRecord);
  // An invalid side is refused before anything is merged.
  const auto broken = recencyEntry(learnedWord("a", "啊", {{"A", 1}}), {{100, {{"A", 2}}}});
  EXPECT_FAILURE(self.merging(broken, policy), InputDataError::invalidRecord);
}

RecentLearningEntry entryFrom(const std::string& text) {
  return json::decodeStrictly(text, [](json::Reader& reader) { return readRecentLearningEntry(reader); });
}

TEST(RecentLearningEntry, JsonForm) {
  const auto entry = recencyEntry(learnedWord("ni hao", "你好", {{"mac", 3}}), {{100, {{"mac", 2}}}});
  const auto text = json::write(toJson(entry));
  EXPECT_EQ(text,
            R"({"buckets":[{"counts":{"mac":2},"day":100}],"word":{"counts":{"mac":3},"deleted":false,)"
            R"("generation":0,"pinVersion":{"device":"","sequence":0},"pinned":false,"reading":"ni hao","text":"你好"}})");
  EXPECT_EQ(entryFrom(text), entry);

  struct Case {
    std::string text;
    json::JsonError error;
  };
  const std::string word = R"("word":{"counts":{},"deleted":false,"generation":0,"pinVersion":{"device":"","sequence":0},"pinned":false,"reading":"a","text":"啊"})";
  for (const auto& c : std::vector<Case>{
           {"{" + word + "}", json::JsonError::missingKey},
           {R"({"buckets":[]})", json::JsonError::missingKey},
           {"{" + word + R"(,"buckets":[{"day":1}]})", json::JsonError::missingKey},
           {"{" + word + R"(,"buckets":[{"day":1.5,"counts":{}}]})", json::JsonError::invalidValue},
           {"{" + word + R"(,"buckets":[{"day":"1","counts":{}}]})", json::JsonError::wrongType},
           {"{" + word + R"(,"buckets":[{"day":1,"counts":{"A":-1}}]})", json::JsonError::invalidValue},
           {"{" + word + R"(,"buckets":[{"day":1,"counts":{"A":2.0}}]})", json::JsonError::invalidValue},
           {"{" + word + R"(,"buckets":{}})", json::JsonError::wrongType},
       }) {
    SCOPED_TRACE(c.text);
    json::JsonError expected = c.error;
    EXPECT_FAILURE(entryFrom(c.text), expected);
  }
  // A negative day reads; validation refuses it.
  EXPECT_EQ(entryFrom("{" + word + R"(,"buckets":[{"day":-1,"counts":{}}]})").buckets[0].day,
            -1);
}

}  // namespace
}  // namespace quillix
