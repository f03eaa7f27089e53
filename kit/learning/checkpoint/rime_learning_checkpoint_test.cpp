#include "kit/learning/checkpoint/rime_learning_checkpoint.h"

#include <gtest/gtest.h>

#include "kit/learning/archive/record_json.h"
#include "kit/learning/input_data_error.h"
#include "testing/expect_failure.h"
#include "testing/learning_fixtures.h"

namespace quillix {
namespace {

const std::string haoId = LearningEntry::idOf("hao", "好");

Bytes exportOf(const std::string& rows) { return bytesOf(rows); }

std::uint64_t macCount(const RimeLearningCheckpoint& checkpoint, const std::string& id = haoId) {
  const auto* entry = checkpoint.model().find(id);
  if (!entry || !entry->counts.contains("mac")) return 0;
  return entry->counts.at("mac");
}

TEST(RimeLearningCheckpoint, CreditsOnlyGrowthSinceTheLastObservation) {
  RimeLearningCheckpoint checkpoint;
  checkpoint.observeExport(exportOf("好\thao\t7\n"), "mac");
  EXPECT_EQ(macCount(checkpoint), 7u);
  EXPECT_EQ(checkpoint.model().find(haoId)->generation, 0u);
  EXPECT_EQ(checkpoint.observedCounts().at(haoId), 7u);

  const std::pair<const char*, std::uint64_t> steps[] = {{"10", 10}, {"4", 10}, {"6", 12}};
  for (const auto& [count, expected] : steps) {
    checkpoint.observeExport(exportOf(std::string("好\thao\t") + count + "\n"), "mac");
    EXPECT_EQ(macCount(checkpoint), expected) << count;
  }
  EXPECT_EQ(checkpoint.observedCounts().at(haoId), 6u);
}

TEST(RimeLearningCheckpoint, CreditIsCapped) {
  RimeLearningCheckpoint checkpoint;
  checkpoint.observeExport(exportOf("好\thao\t999999999\n"), "mac");
  checkpoint.observeExport(exportOf("好\thao\t0\n"), "mac");
  checkpoint.observeExport(exportOf("好\thao\t999999999\n"), "mac");
  EXPECT_EQ(macCount(checkpoint), 1'000'000'000u);
}

TEST(RimeLearningCheckpoint, WordsWithAnUnappliedGenerationAreSkipped) {
  RimeLearningCheckpoint checkpoint;
  checkpoint.observeExport(exportOf("好\thao\t2\n"), "mac");
  checkpoint.resetFrequency("hao", "好", 0);  // generation 1, engine not told yet
  checkpoint.observeExport(exportOf("好\thao\t5\n天\ttian\t1\n"), "mac");
  EXPECT_EQ(macCount(checkpoint), 0u);
  EXPECT_EQ(checkpoint.observedCounts().at(haoId), 2u);
  EXPECT_EQ(macCount(checkpoint, LearningEntry::idOf("tian", "天")), 1u);
  ASSERT_EQ(checkpoint.pendingResets().size(), 1u);
  EXPECT_EQ(checkpoint.pendingResets()[0].text, "好");

  checkpoint.establishBaselineAfterImport(exportOf("好\thao\t0\n天\ttian\t1\n"));
  EXPECT_TRUE(checkpoint.pendingResets().empty());
  EXPECT_EQ(checkpoint.appliedGenerations()->at(haoId), 1u);
  EXPECT_FALSE(checkpoint.observedCounts().contains(haoId));
  checkpoint.observeExport(exportOf("好\thao\t3\n"), "mac");
  EXPECT_EQ(macCount(checkpoint), 3u);
}

TEST(RimeLearningCheckpoint, ARowIsTakenOnlyOnceItsGenerationWasApplied) {
  auto stored = [](std::uint64_t generation, const std::string& applied) {
    return bytesOf(R"({"model":{"entries":{"hao\u001f好":{"counts":{},"deleted":false,"generation":)" +
                   std::to_string(generation) +
                   R"(,"pinVersion":{"device":"","sequence":0},"pinned":false,"reading":"hao","text":"好"}},)"
                   R"("learningEnabled":true},"observedCounts":{})" + applied + "}");
  };
  struct Case {
    std::uint64_t generation;
    const char* applied;
    bool taken;
  };
  const Case cases[] = {
      {0, "", true},
      {1, "", false},
      {0, R"(,"appliedGenerations":{})", true},
      {2, R"(,"appliedGenerations":{})", false},
      {2, R"(,"appliedGenerations":{"hao\u001f好":1})", false},
      {2, R"(,"appliedGenerations":{"hao\u001f好":2})", true},
      {2, R"(,"appliedGenerations":{"hao\u001f好":3})", true},
  };
  for (const auto& c : cases) {
    auto checkpoint = RimeLearningCheckpoint::restore(stored(c.generation, c.applied));
    checkpoint.observeExport(exportOf("好\thao\t5\n"), "mac");
    EXPECT_EQ(macCount(checkpoint), c.taken ? 5u : 0u) << c.generation << c.applied;
    EXPECT_EQ(checkpoint.observedCounts().contains(haoId), c.taken) << c.generation << c.applied;
  }
}

TEST(RimeLearningCheckpoint, ZeroRowsDropObservationsAndMissingRowsKeepThem) {
  RimeLearningCheckpoint checkpoint;
  checkpoint.observeExport(exportOf("好\thao\t2\n天\ttian\t4\n"), "mac");
  checkpoint.observeExport(exportOf("好\thao\t0\n"), "mac");
  EXPECT_FALSE(checkpoint.observedCounts().contains(haoId));
  EXPECT_EQ(checkpoint.observedCounts().at(LearningEntry::idOf("tian", "天")), 4u);
}

TEST(RimeLearningCheckpoint, TombstonesAndLearningOffConsumeGrowth) {
  RimeLearningCheckpoint checkpoint;
  checkpoint.forget("hao", "好", 0);
  checkpoint.establishBaselineAfterImport(RimeLearningCheckpoint::Counts{});
  checkpoint.observeExport(exportOf("好\thao\t3\n"), "mac");
  EXPECT_EQ(macCount(checkpoint), 0u);
  EXPECT_EQ(checkpoint.observedCounts().at(haoId), 3u);

  auto off = RimeLearningCheckpoint::restore(
      bytesOf(R"({"model":{"entries":{},"learningEnabled":false},"observedCounts":{}})"));
  off.observeExport(exportOf("好\thao\t3\n"), "mac");
  EXPECT_TRUE(off.model().entries().empty());
  EXPECT_EQ(off.observedCounts().at(haoId), 3u);
}

TEST(RimeLearningCheckpoint, FailedObservationChangesNothing) {
  RimeLearningCheckpoint checkpoint;
  checkpoint.observeExport(exportOf("好\thao\t2\n"), "mac");
  const auto before = checkpoint;
  EXPECT_FAILURE(checkpoint.observeExport(exportOf("天\ttian\t1\n好\thao\t9\n好\thao\t1\n"), "mac"),
                 InputDataError::duplicateEntry);
  EXPECT_FAILURE(checkpoint.observeExport(exportOf("天\ttian\t1\n"), ""), InputDataError::invalidRecord);
  EXPECT_TRUE(checkpoint == before);
  checkpoint.observeExport(exportOf("好\thao\t2\n"), "");  // no growth: no credit to check
}

TEST(RimeLearningCheckpoint, PendingResetsOfAFreshCheckpoint) {
  RimeLearningCheckpoint checkpoint;
  checkpoint.resetFrequency("hao", "好", 0);
  checkpoint.setPinned("tian", "天", true, "mac");
  checkpoint.forget("ming", "明", 4);
  const auto pending = checkpoint.pendingResets();
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].text, "好");
}

TEST(RimeLearningCheckpoint, RelearnForgottenRevivesWithOneUse) {
  RimeLearningCheckpoint checkpoint;
  checkpoint.forget("hao", "好", 0);
  const auto before = checkpoint;
  EXPECT_FALSE(checkpoint.relearnForgotten("tian", "天", "mac", 0, false));
  EXPECT_TRUE(checkpoint == before);
  EXPECT_TRUE(checkpoint.relearnForgotten("hao", "好", "mac", 0, false));
  EXPECT_EQ(macCount(checkpoint), 1u);
}

TEST(RimeLearningCheckpoint, UpgradeCapacityOnlyGrows) {
  RimeLearningCheckpoint checkpoint;
  checkpoint.observeExport(exportOf("好\thao\t2\n"), "mac");
  checkpoint.upgradeCapacity(LearningCapacityProfiles::expanded10000());
  EXPECT_EQ(checkpoint.capacityProfile(), LearningCapacityProfiles::expanded10000());
  EXPECT_EQ(macCount(checkpoint), 2u);
  EXPECT_FAILURE(checkpoint.upgradeCapacity(LearningCapacityProfiles::legacy5000()), InputDataError::incompatibleSchema);
}

TEST(RimeLearningCheckpoint, StoredFormRoundTrips) {
  RimeLearningCheckpoint checkpoint;
  checkpoint.observeExport(exportOf("好\thao\t2\n"), "mac");
  const auto data = checkpoint.persistedData();
  EXPECT_EQ(json::parse(data).count("appliedGenerations"), 0u);
  const auto restored = RimeLearningCheckpoint::restore(data);
  EXPECT_TRUE(restored == checkpoint);
  EXPECT_FALSE(restored.appliedGenerations());

  checkpoint.establishBaselineAfterImport(exportOf("好\thao\t2\n"));
  EXPECT_TRUE(RimeLearningCheckpoint::restore(checkpoint.persistedData()) == checkpoint);
}

TEST(RimeLearningCheckpoint, StoredFormIsExact) {
  // Compact, keys sorted, generations beyond the signed range as unsigned numbers.
  RimeLearningCheckpoint checkpoint;
  checkpoint.observeExport(exportOf("好\thao\t7\n"), "mac");
  checkpoint.resetFrequency("hao", "好", 9'223'372'036'854'775'808u);
  checkpoint.establishBaselineAfterImport(RimeLearningCheckpoint::Counts{{haoId, 7}});
  const std::string stored =
      R"({"appliedGenerations":{"hao\u001f好":9223372036854775809},"model":{"entries":{"hao\u001f好":)"
      R"({"counts":{},"deleted":false,"generation":9223372036854775809,"pinVersion":{"device":"","sequence":0},)"
      R"("pinned":false,"reading":"hao","text":"好"}},"learningEnabled":true},"observedCounts":{"hao\u001f好":7}})";
  EXPECT_EQ(textOf(checkpoint.persistedData()), stored);
  EXPECT_TRUE(RimeLearningCheckpoint::restore(bytesOf(stored)) == checkpoint);
}

TEST(RimeLearningCheckpoint, StoredFormOverItsCapIsRefused) {
  RimeLearningCheckpoint checkpoint(LearningCapacityProfiles::expanded10000());
  RimeLearningCheckpoint::Counts observed;
  for (int i = 0; i < 9000; ++i) observed.emplace(LearningEntry::idOf("a", std::string(1000, 'x') + std::to_string(i)), 1);
  checkpoint.establishBaselineAfterImport(observed);
  EXPECT_FAILURE(checkpoint.persistedData(), InputDataError::oversized);
}

TEST(RimeLearningCheckpoint, RestoreRefusesBrokenState) {
  auto stored = [](const std::string& observed) {
    return bytesOf(R"({"model":{"entries":{},"learningEnabled":true},"observedCounts":)" + observed + "}");
  };
  EXPECT_NO_THROW(RimeLearningCheckpoint::restore(stored(R"({"hao\u001f好":1000000000})")));
  EXPECT_FAILURE(RimeLearningCheckpoint::restore(stored(R"({"hao\u001f好":1000000001})")), InputDataError::invalidRecord);
  EXPECT_FAILURE(RimeLearningCheckpoint::restore(stored(R"({"hao好":1})")), InputDataError::invalidRecord);
  // A model entry whose text outgrows the limit once composed.
  LearningEntry grown;
  grown.reading = "yin";
  grown.text = testing::textGrowingUnderComposition();
  json::Value model{{"entries", {{grown.id(), toJson(grown)}}}, {"learningEnabled", true}};
  const json::Value checkpoint{{"model", model}, {"observedCounts", json::Value::object()}};
  EXPECT_FAILURE(RimeLearningCheckpoint::restore(bytesOf(json::write(checkpoint))), InputDataError::invalidRecord);
  std::string many = "{";
  for (int i = 0; i < 5000; ++i) many += "\"w\\u001f词" + std::to_string(i) + "\":1,";
  many.back() = '}';
  EXPECT_EQ(RimeLearningCheckpoint::restore(stored(many)).observedCounts().size(), 5000u);
  many.back() = ',';
  many += "\"w\\u001f词5000\":1}";
  EXPECT_FAILURE(RimeLearningCheckpoint::restore(stored(many)), InputDataError::oversized);

  Bytes largest = stored("{}");
  largest.resize(8 * 1024 * 1024, ' ');
  EXPECT_NO_THROW(RimeLearningCheckpoint::restore(largest));
  largest.push_back(' ');
  EXPECT_FAILURE(RimeLearningCheckpoint::restore(largest), InputDataError::oversized);
  EXPECT_FAILURE(RimeLearningCheckpoint::restore(Bytes(8 * 1024 * 1024 + 1, ' ')), InputDataError::oversized);
}

}  // namespace
}  // namespace quillix
