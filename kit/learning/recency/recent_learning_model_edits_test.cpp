#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kit/learning/archive/learning_archive.h"
#include "kit/learning/input_data_error.h"
#include "kit/learning/recency/recent_learning_model.h"
#include "testing/expect_failure.h"
#include "testing/recency_fixtures.h"

namespace quillix {
namespace {

using testing::expectRefusedUnchanged;
using testing::learnedWord;
using testing::recencyArchive;
using testing::recencyEntry;
using testing::ReplicaCounts;
using Buckets = std::vector<RecentLearningBucket>;
using Deltas = std::vector<RecentLearningDelta>;

const auto& legacy = LearningCapacityProfiles::legacy5000();
const RecentLearningPolicy policy(1000, 30);
constexpr auto lastValue = std::numeric_limits<std::uint64_t>::max();
const std::string idA = LearningEntry::idOf("a", "啊");
const std::string idB = LearningEntry::idOf("b", "不");

const RecentLearningEntry& entryOf(const RecentLearningModel& model, const std::string& id) {
  const auto* entry = model.find(id);
  EXPECT_NE(entry, nullptr);
  static const RecentLearningEntry none;
  return entry ? *entry : none;
}

RecentLearningModel modelOf(std::vector<RecentLearningEntry> entries) {
  return RecentLearningModel(recencyArchive(std::move(entries), legacy), policy);
}

RecentLearningDelta delta(std::string reading, std::string text, std::uint64_t amount,
                          std::optional<std::int64_t> day = std::nullopt, std::string replica = "mac") {
  return {std::move(reading), std::move(text), std::move(replica), amount, day};
}

TEST(RecentLearningDeltas, SwitchedOffRecordsNothingAndChecksNothing) {
  RecentLearningModel model = modelOf({recencyEntry(learnedWord("a", "啊", {{"mac", 1}}))});
  model.setLearningEnabled(false);
  const RecentLearningModel before = model;
  model.recordLocalDeltas({delta("a", "啊", 5, 1000), delta("a", "啊", 1'000'000'001), delta("3", "", 1, 0, "")}, policy);
  model.recordLocalDeltas(Deltas(5001, delta("a", "啊", 1)), policy);
  EXPECT_TRUE(model == before);
}

TEST(RecentLearningDeltas, BadBatchesAreRefusedWhole) {
  const RecentLearningModel model = modelOf({recencyEntry(learnedWord("a", "啊", {{"mac", 1}}))});
  struct Case {
    std::string name;
    Deltas deltas;
    InputDataError error;
  };
  const std::vector<Case> cases{
      {"more deltas than words allowed, all for one word", Deltas(5001, delta("a", "啊", 1)), InputDataError::oversized},
      {"an amount above the cap after a good delta", {delta("b", "不", 1, 1000), delta("a", "啊", 1'000'000'001)},
       InputDataError::invalidRecord},
      {"an empty replica", {delta("b", "不", 1), delta("a", "啊", 1, 1000, "")}, InputDataError::invalidRecord},
      {"a reading with a digit", {delta("b", "不", 1), delta("a1", "啊", 1)}, InputDataError::invalidRecord},
      {"a 65th replica",
       [] {
         Deltas deltas;
         for (int i = 0; i < 65; ++i) deltas.push_back(delta("b", "不", 1, 1000, "r" + std::to_string(i)));
         return deltas;
       }(),
       InputDataError::invalidRecord},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InputDataError expected = c.error;
    expectRefusedUnchanged(model, expected, [&](auto& m) { m.recordLocalDeltas(c.deltas, policy); });
  }
  // A full model makes room for a batch that adds words, and takes one that only grows.
  RecentLearningModel full(recencyArchive(testing::datedWords(5000, 0, 0), legacy), policy);
  RecentLearningModel grown = full;
  grown.recordLocalDeltas({delta("a", "啊", 1'000), delta("b", "不", 1'000)}, policy);
  EXPECT_EQ(grown.entries().size(), 5000u);
  EXPECT_TRUE(grown.find(LearningEntry::idOf("a", "啊")) && grown.find(LearningEntry::idOf("b", "不")));
  full.recordLocalDelta(testing::readingOf(7), testing::textOf(7), "mac", 2, 1000, policy);
  EXPECT_EQ(entryOf(full, LearningEntry::idOf(testing::readingOf(7), testing::textOf(7))).buckets,
            (Buckets{{1000, {{"mac", 2}}}}));
}

TEST(RecentLearningDeltas, WordsAreNamedCaseBlindAndComposed) {
  RecentLearningModel model;
  model.recordLocalDeltas({delta("NiHao", "Cafe\xCC\x81", 2, 1000), delta("nihao", "Caf\xC3\xA9", 3, 1000)}, policy);
  ASSERT_EQ(model.entries().size(), 1u);
  const auto& entry = entryOf(model, LearningEntry::idOf("nihao", "Caf\xC3\xA9"));
  EXPECT_EQ(entry.word.reading, "nihao");
  EXPECT_EQ(entry.word.text, "Caf\xC3\xA9");
  EXPECT_EQ(entry.word.counts, (ReplicaCounts{{"mac", 5}}));
  EXPECT_EQ(entry.buckets, (Buckets{{1000, {{"mac", 5}}}}));
}

TEST(RecentLearningDeltas, DatingAndSaturation) {
  const RecentLearningModel base = modelOf({recencyEntry(learnedWord("a", "啊", {{"mac", 999'999'999}, {"phone", 1'000'000'000}}))});
  struct Case {
    std::string name;
    Deltas deltas;
    ReplicaCounts counts;
    Buckets buckets;
  };
  const std::vector<Case> cases{
      {"growth stops at the cap, and so does the day", {delta("a", "啊", 5, 1000)},
       {{"mac", 1'000'000'000}, {"phone", 1'000'000'000}}, {{1000, {{"mac", 1}}}}},
      {"a replica at the cap grows in neither", {delta("a", "啊", 5, 1000, "phone")},
       {{"mac", 999'999'999}, {"phone", 1'000'000'000}}, {}},
      {"undated", {delta("b", "不", 3)}, {{"mac", 3}}, {}},
      {"the day after the reference day", {delta("b", "不", 3, 1001)}, {{"mac", 3}}, {}},
      {"the day just before the window", {delta("b", "不", 3, 970)}, {{"mac", 3}}, {}},
      {"the window's first day", {delta("b", "不", 3, 971)}, {{"mac", 3}}, {{971, {{"mac", 3}}}}},
      {"one day twice", {delta("b", "不", 3, 999), delta("b", "不", 4, 999)}, {{"mac", 7}}, {{999, {{"mac", 7}}}}},
      {"two days, later first", {delta("b", "不", 3, 999), delta("b", "不", 4, 998)}, {{"mac", 7}},
       {{998, {{"mac", 4}}}, {999, {{"mac", 3}}}}},
      {"two replicas on one day", {delta("b", "不", 1, 999), delta("b", "不", 2, 999, "phone")},
       {{"mac", 1}, {"phone", 2}}, {{999, {{"mac", 1}, {"phone", 2}}}}},
      {"an amount of zero", {delta("b", "不", 0, 999), delta("b", "不", 1)}, {{"mac", 1}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecentLearningModel model = base;
    model.recordLocalDeltas(c.deltas, policy);
    const auto& entry = entryOf(model, c.deltas.front().reading == "a" ? idA : idB);
    EXPECT_EQ(entry.word.counts, c.counts);
    EXPECT_EQ(entry.buckets, c.buckets);
  }
  // An amount of zero alone adds no word.
  RecentLearningModel model = base;
  model.recordLocalDelta("b", "不", "mac", 0, 999, policy);
  EXPECT_EQ(model.find(idB), nullptr);
}

TEST(RecentLearningDeltas, RecordingNormalisesAndSkipsDeletedWords) {
  RecentLearningModel model = modelOf({recencyEntry(learnedWord("a", "啊", {{"mac", 5}}), {{990, {{"mac", 2}}}}),
                                       recencyEntry(learnedWord("b", "不", {{"mac", 5}}), {{990, {{"mac", 2}}}})});
  model.remove(idA, policy);
  const RecentLearningEntry deleted = entryOf(model, idA);
  const RecentLearningPolicy later(1025, 30);
  model.recordLocalDeltas({delta("a", "啊", 3, 1025), delta("c", "从", 1, 1025)}, later);
  EXPECT_EQ(entryOf(model, idA).word, deleted.word);
  EXPECT_EQ(entryOf(model, LearningEntry::idOf("c", "从")).buckets, (Buckets{{1025, {{"mac", 1}}}}));
  // Every word is brought to the new window, the untouched ones too.
  EXPECT_TRUE(entryOf(model, idB).buckets.empty());
  EXPECT_EQ(entryOf(model, idB).word.counts, (ReplicaCounts{{"mac", 5}}));
}

TEST(RecentLearningEdits, SetPinnedStampsPastEveryPin) {
  auto pinnedAt = [](std::string reading, std::string text, std::uint64_t sequence, bool deleted = false) {
    auto word = learnedWord(std::move(reading), std::move(text), {{"mac", 1}});
    word.pinVersion = {sequence, "phone"};
    word.deleted = deleted;
    return recencyEntry(word);
  };
  RecentLearningModel model = modelOf({pinnedAt("a", "啊", 3), pinnedAt("b", "不", 0), pinnedAt("c", "从", 7, true)});
  model.setPinned(idB, false, "mac", policy);
  EXPECT_FALSE(entryOf(model, idB).word.pinned);
  EXPECT_EQ(entryOf(model, idB).word.pinVersion, (LogicalVersion{8, "mac"}));
  model.setPinned(idA, true, "ipad", policy);
  EXPECT_TRUE(entryOf(model, idA).word.pinned);
  EXPECT_EQ(entryOf(model, idA).word.pinVersion, (LogicalVersion{9, "ipad"}));

  for (const auto& id : {LearningEntry::idOf("c", "从"), LearningEntry::idOf("d", "的")}) {
    expectRefusedUnchanged(model, InputDataError::invalidRecord, [&](auto& m) { m.setPinned(id, true, "mac", policy); });
  }
  for (const std::string& replica : {std::string(), std::string(129, 'r'), std::string("\xFF")}) {
    expectRefusedUnchanged(model, InputDataError::invalidRecord, [&](auto& m) { m.setPinned(idA, true, replica, policy); });
  }
  RecentLearningModel exhausted = modelOf({pinnedAt("a", "啊", lastValue), pinnedAt("b", "不", 0)});
  expectRefusedUnchanged(exhausted, InputDataError::oversized, [&](auto& m) { m.setPinned(idB, true, "mac", policy); });
}

TEST(RecentLearningEdits, RemoveRestoreAndResetFrequency) {
  auto pinned = learnedWord("a", "啊", {{"mac", 5}}, 4);
  pinned.pinned = true;
  pinned.pinVersion = {2, "mac"};
  RecentLearningModel model = modelOf({recencyEntry(pinned, {{999, {{"mac", 3}}}}),
                                       recencyEntry(learnedWord("b", "不", {{"mac", 2}}, 1), {{999, {{"mac", 1}}}})});
  RecentLearningModel unchanged = model;
  model.remove(LearningEntry::idOf("x", "无"), policy);
  model.restore(idA, policy);
  model.restore(LearningEntry::idOf("x", "无"), policy);
  EXPECT_TRUE(model == unchanged);

  model.remove(idA, policy);
  EXPECT_TRUE(entryOf(model, idA).word.deleted);
  EXPECT_EQ(entryOf(model, idA).word.counts, (ReplicaCounts{{"mac", 5}}));
  EXPECT_EQ(entryOf(model, idA).buckets, (Buckets{{999, {{"mac", 3}}}}));
  EXPECT_FALSE(model.score(idA, policy));
  expectRefusedUnchanged(model, InputDataError::invalidRecord, [&](auto& m) { m.resetFrequency(idA, policy); });

  model.restore(idA, policy);
  const auto& restored = entryOf(model, idA).word;
  EXPECT_FALSE(restored.deleted);
  EXPECT_EQ(restored.generation, 5u);
  EXPECT_TRUE(restored.counts.empty());
  EXPECT_TRUE(entryOf(model, idA).buckets.empty());
  EXPECT_TRUE(restored.pinned);
  EXPECT_EQ(restored.pinVersion, (LogicalVersion{2, "mac"}));

  model.resetFrequency(idB, policy);
  EXPECT_EQ(entryOf(model, idB).word.generation, 2u);
  EXPECT_TRUE(entryOf(model, idB).word.counts.empty());
  EXPECT_TRUE(entryOf(model, idB).buckets.empty());
  EXPECT_FALSE(entryOf(model, idB).word.deleted);
  expectRefusedUnchanged(model, InputDataError::invalidRecord,
                         [&](auto& m) { m.resetFrequency(LearningEntry::idOf("x", "无"), policy); });

  auto spent = learnedWord("a", "啊", {}, lastValue);
  RecentLearningModel last = modelOf({recencyEntry(spent)});
  expectRefusedUnchanged(last, InputDataError::invalidRecord, [&](auto& m) { m.resetFrequency(idA, policy); });
  last.remove(idA, policy);
  expectRefusedUnchanged(last, InputDataError::invalidRecord, [&](auto& m) { m.restore(idA, policy); });
}

TEST(RecentLearningScores, Weights) {
  const RecentLearningModel model =
      modelOf({recencyEntry(learnedWord("a", "啊", {{"mac", 4}}), {{1000, {{"mac", 4}}}}),
               recencyEntry(learnedWord("b", "不", {{"mac", 10}}), {{993, {{"mac", 10}}}}),
               recencyEntry(learnedWord("c", "从", {{"mac", 2}, {"phone", 1}})),
               recencyEntry(learnedWord("d", "的", {{"mac", 600'000'000}, {"phone", 600'000'000}}))});
  struct Case {
    std::string id;
    std::optional<RecentLearningPolicy> policy;
    double historical;
    double recent;
  };
  const std::vector<Case> cases{
      {idA, policy, std::log(5.0) * 0.2 / 20.72326583794641, 0.30441},
      {idA, std::nullopt, std::log(5.0) * 0.2 / 20.72326583794641, 0},
      {idB, policy, std::log(11.0) * 0.2 / 20.72326583794641, 0.05523},
      {idB, RecentLearningPolicy(1000, 7), std::log(11.0) * 0.2 / 20.72326583794641, 0},
      {idA, RecentLearningPolicy(999, 7), std::log(5.0) * 0.2 / 20.72326583794641, 0},
      {LearningEntry::idOf("c", "从"), policy, 0.013379, 0},
      {LearningEntry::idOf("d", "的"), policy, 0.2, 0},
  };
  for (const auto& c : cases) {
    const auto score = model.score(c.id, c.policy);
    ASSERT_TRUE(score) << c.id;
    EXPECT_NEAR(score->historical, c.historical, 1e-5) << c.id;
    EXPECT_NEAR(score->recent, c.recent, 1e-5) << c.id;
    EXPECT_DOUBLE_EQ(score->total(), score->historical + score->recent);
    EXPECT_FALSE(score->pinned);
  }
  EXPECT_FALSE(model.score(LearningEntry::idOf("x", "无"), policy));
}

}  // namespace
}  // namespace quillix
