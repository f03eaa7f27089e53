#include "kit/cloud/components/cloud_learning_rank_projection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "kit/learning/archive/record_json.h"
#include "kit/learning/input_data_error.h"
#include "platform/json/json_error.h"
#include "testing/cloud_learning_component_fixtures.h"
#include "testing/cloud_learning_policy.h"
#include "testing/expect_failure.h"
#include "testing/required_keys.h"

namespace quillix {
namespace {

using quillix::testing::bundlePolicy;
using quillix::testing::emptyReplica;
using quillix::testing::PageOf;
using quillix::testing::sharedTerm;
using quillix::testing::sharedTombstone;
using quillix::testing::uuidOf;

const encoding::Uuid kOwn = uuidOf(0xB1);
const encoding::Uuid kOther = uuidOf(0xB2);
const std::string kNiHao = LearningEntry::idOf("ni hao", "你好");
const double kTop = std::log(200001.0);

LearningEntry entry(std::string reading, std::string text, std::uint64_t generation,
                    std::map<std::string, std::uint64_t> counts, bool deleted = false) {
  LearningEntry e;
  e.reading = std::move(reading);
  e.text = std::move(text);
  e.generation = generation;
  e.counts = std::move(counts);
  e.deleted = deleted;
  return e;
}

// A migration whose model holds 你好 at generation 2 with weight 5000 and
// removed 再见 at generation 4, and whose producers have `represented` as given.
CloudLearningComponentMigration migrationWith(
    const std::map<encoding::Uuid, std::vector<LearningEntry>>& represented = {}, bool ready = false,
    const std::function<void(json::Value&)>& changeModel = {}) {
  CloudLearningReplica replica = emptyReplica();
  replica.stage(
      PageOf{{sharedTerm("ni hao", "你好", 2, 5000)}, {sharedTombstone("zai jian", "再见", 4)}}.after(replica),
      bundlePolicy());
  if (changeModel) replica = quillix::testing::restoredWith(replica, changeModel);
  json::Value stored = json::parse(CloudLearningComponentMigration(replica).data());
  for (const auto& [producer, entries] : represented) {
    json::Value byId = json::Value::object();
    for (const LearningEntry& e : entries) byId[e.id()] = toJson(e);
    stored["producers"][producer.text()] = {
        {"accepted", json::Value::object()}, {"represented", byId}, {"baselineComplete", true}};
  }
  stored["ready"] = ready;
  return CloudLearningComponentMigration::restore(bytesOf(json::write(stored)));
}

TEST(CloudLearningRankProjection, IsBuiltFromTheSharedTermsAndGenerations) {
  const CloudLearningRankProjection projection(
      migrationWith({{kOwn, {entry("ni hao", "你好", 2, {{kOwn.text(), 4}})}}}));
  EXPECT_EQ(projection.weights(), (std::unordered_map<std::string, std::int64_t>{{kNiHao, 5000}}));
  EXPECT_EQ(projection.generations(),
            (std::unordered_map<std::string, std::uint64_t>{{kNiHao, 2}, {LearningEntry::idOf("zai jian", "再见"), 4}}));
  EXPECT_EQ(projection.deleted(), (std::unordered_set<std::string>{LearningEntry::idOf("zai jian", "再见")}));
  EXPECT_EQ(projection.represented().at(kOwn.text()).size(), 1u);
  EXPECT_EQ(projection.generation("NI HAO", "你好"), 2u);
  EXPECT_EQ(projection.generation("zai jian", "再见"), 4u);
  EXPECT_EQ(projection.generation("hao", "好"), 0u);

  // The JSON form reads back whole and wants all four keys.
  const json::Value form = projection.toJson();
  EXPECT_EQ(CloudLearningRankProjection::fromJson(form).toJson(), form);
  quillix::testing::expectEveryKeyRequired(form, CloudLearningRankProjection::fromJson);
}

TEST(CloudLearningRankProjection, GenerationLooksUpTheComposedLowerCaseWord) {
  // é composed and decomposed: the lookup composes the text it is given.
  const CloudLearningRankProjection projection(migrationWith({}, false, [](json::Value& v) {
    v["cloudTermGenerations"]
     ["shared\x1F"
      "e\x1F\xC3\xA9"] = 7;
  }));
  EXPECT_EQ(projection.generation("E", "e\xCC\x81"), 7u);
}

TEST(CloudLearningRankProjection, ScoresLayLocalCountsNotYetSharedOverTheModel) {
  const std::string own = kOwn.text();
  const std::string other = kOther.text();
  const auto score = [](std::int64_t weight) { return std::min(std::log(1.0 + double(weight)) / kTop, 0.999); };
  struct Case {
    const char* name;
    std::map<encoding::Uuid, std::vector<LearningEntry>> represented;
    std::map<encoding::Uuid, std::vector<LearningEntry>> current;
    std::string key;
    std::optional<double> expected;  // nothing: not in the result
  };
  const Case cases[] = {
      {"an unknown word",
       {},
       {{kOwn, {entry("hao", "好", 0, {{own, 3}})}}},
       LearningEntry::idOf("hao", "好"),
       score(3000)},
      {"a shared word with part of its count represented",
       {{kOwn, {entry("ni hao", "你好", 2, {{own, 4}})}}},
       {{kOwn, {entry("ni hao", "你好", 2, {{own, 10}})}}},
       kNiHao,
       score(11000)},
      {"a represented copy of another generation",
       {{kOwn, {entry("ni hao", "你好", 1, {{own, 4}})}}},
       {{kOwn, {entry("ni hao", "你好", 2, {{own, 10}})}}},
       kNiHao,
       score(15000)},
      {"a count past the cap",
       {},
       {{kOwn, {entry("hao", "好", 0, {{own, 5000}})}}},
       LearningEntry::idOf("hao", "好"),
       0.999},
      {"an entry older than the shared term",
       {},
       {{kOwn, {entry("ni hao", "你好", 1, {{own, 50}})}}},
       kNiHao,
       score(5000)},
      {"a newer entry whose counts are all represented",
       {{kOwn, {entry("ni hao", "你好", 3, {{own, 10}})}}},
       {{kOwn, {entry("ni hao", "你好", 3, {{own, 10}})}}},
       kNiHao,
       0.0},
      {"a deleted entry of the shared generation",
       {},
       {{kOwn, {entry("ni hao", "你好", 2, {{own, 9}}, true)}}},
       kNiHao,
       0.0},
      {"a word the model deleted, at its generation",
       {},
       {{kOwn, {entry("zai jian", "再见", 4, {{own, 9}})}}},
       LearningEntry::idOf("zai jian", "再见"),
       0.0},
      {"a word the model deleted, at a newer generation",
       {},
       {{kOwn, {entry("zai jian", "再见", 5, {{own, 2}})}}},
       LearningEntry::idOf("zai jian", "再见"),
       score(2000)},
      {"two producers, each boosted for itself",
       {{kOwn, {entry("ni hao", "你好", 2, {{own, 1}})}}},
       {{kOwn, {entry("ni hao", "你好", 2, {{own, 3}})}}, {kOther, {entry("ni hao", "你好", 2, {{other, 2}})}}},
       kNiHao,
       score(9000)},
      {"two producers past the cap",
       {},
       {{kOwn, {entry("hao", "好", 0, {{own, 150}})}}, {kOther, {entry("hao", "好", 0, {{other, 150}})}}},
       LearningEntry::idOf("hao", "好"),
       0.999},
      {"an entry without its own producer's key",
       {},
       {{kOwn, {entry("hao", "好", 0, {{other, 5}})}}},
       LearningEntry::idOf("hao", "好"),
       std::nullopt},
      {"an entry of its producer's and another's counts",
       {},
       {{kOwn, {entry("ni hao", "你好", 2, {{own, 1}, {other, 7}})}}},
       kNiHao,
       score(6000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto scores = CloudLearningRankProjection(migrationWith(c.represented)).scores(c.current);
    const auto found = scores.find(c.key);
    if (!c.expected) {
      EXPECT_EQ(found, scores.end());
      continue;
    }
    ASSERT_NE(found, scores.end());
    EXPECT_NEAR(found->second, *c.expected, 1e-9);
  }
  EXPECT_NEAR(score(3000), 0.65596, 1e-5);
  EXPECT_NEAR(score(11000), 0.76239, 1e-5);
}

TEST(CloudLearningRankProjection, WithoutLocalEntriesEveryWeightScoresOnce) {
  const auto scores = CloudLearningRankProjection(migrationWith()).scores({});
  ASSERT_EQ(scores.size(), 1u);
  EXPECT_NEAR(scores.at(kNiHao), std::log(5001.0) / kTop, 1e-12);
}

TEST(CloudLearningRankProjection, StoredWeightsOfAnySizeAreCappedWithoutOverflow) {
  for (const std::int64_t stored : {std::numeric_limits<std::int64_t>::max(), std::int64_t(199'999)}) {
    const CloudLearningRankProjection projection(migrationWith({}, false, [&](json::Value& v) {
      v["terms"]
       ["shared\x1F"
        "ni hao\x1F你好"]["weight"] = stored;
    }));
    const auto scores = projection.scores({{kOwn, {entry("ni hao", "你好", 2, {{kOwn.text(), 1000}})}}});
    EXPECT_DOUBLE_EQ(scores.at(kNiHao), 0.999) << stored;
  }
  const CloudLearningRankProjection negative(migrationWith({}, false, [](json::Value& v) {
    v["terms"]
     ["shared\x1F"
      "ni hao\x1F你好"]["weight"] = std::numeric_limits<std::int64_t>::min();
  }));
  EXPECT_DOUBLE_EQ(negative.scores({}).at(kNiHao), 0.0);
}

TEST(CloudLearningRankProjection, InvalidLocalEntriesFailTheScoresAndTheMigrationGivesNothing) {
  const std::map<encoding::Uuid, std::vector<LearningEntry>> invalid = {
      {kOwn, {entry("ni hao", "", 0, {{kOwn.text(), 1}})}}};
  const std::map<encoding::Uuid, std::vector<LearningEntry>> valid = {
      {kOwn, {entry("hao", "好", 0, {{kOwn.text(), 1}})}}};
  EXPECT_FAILURE(CloudLearningRankProjection(migrationWith()).scores(invalid), InputDataError::invalidRecord);
  EXPECT_EQ(migrationWith({}, false).scores(valid), std::nullopt);
  EXPECT_EQ(migrationWith({}, true).scores(invalid), std::nullopt);
  const auto scores = migrationWith({}, true).scores(valid);
  ASSERT_TRUE(scores);
  EXPECT_EQ(scores->size(), 2u);
}

}  // namespace
}  // namespace quillix
