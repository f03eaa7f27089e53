#include <gtest/gtest.h>

#include <limits>
#include <set>

#include "app/engine/native_engine.h"
#include "app/engine/rows/candidate_admission.h"
#include "testing/engine_harness.h"

namespace quillix {
namespace {

using testing::EngineHarness;
using testing::ScriptedBridge;

std::vector<ScriptedBridge::Row> rows(int count, int first = 0, const std::string& comment = "shi") {
  std::vector<ScriptedBridge::Row> made;
  for (int i = first; i < first + count; ++i) made.push_back({"词" + std::to_string(i), comment, i});
  return made;
}

std::vector<std::int64_t> indicesOf(const std::vector<InputCandidate>& candidates) {
  std::vector<std::int64_t> indices;
  for (const auto& c : candidates) indices.push_back(c.index);
  return indices;
}

std::vector<std::int64_t> range(std::int64_t first, std::int64_t count) {
  std::vector<std::int64_t> values;
  for (auto i = first; i < first + count; ++i) values.push_back(i);
  return values;
}

// An engine with input "shi" before a source of `count` bridge rows.
struct Typed {
  EngineHarness harness;
  std::shared_ptr<NativeEngine> engine = harness.make();
  explicit Typed(int count) {
    for (char key : std::string("shi")) engine->key(key, 0);
    session().batch = rows(count);
    session().loads.clear();
  }
  ScriptedBridge::Session& session() { return harness.onlySession(); }
};

TEST(NativeEngineBatch, SlicesOfOneRevisionAreConsecutiveAndReadTheSourceOnlyOnce) {
  Typed typed(200);
  auto& loads = typed.session().loads;
  EXPECT_EQ(indicesOf(typed.engine->candidateBatch(0, 36, false, 256)), range(0, 36));
  EXPECT_EQ(loads, (std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 64}}));
  EXPECT_TRUE(typed.engine->candidateBatchCanContinue());
  EXPECT_FALSE(typed.engine->candidateBatchWasDeferred());

  loads.clear();
  EXPECT_EQ(indicesOf(typed.engine->candidateBatch(36, 36, false, 256)), range(36, 36));
  EXPECT_EQ(loads, (std::vector<std::pair<std::int64_t, std::int64_t>>{{64, 64}}));

  // A key starts a new page from the source's start.
  typed.engine->key('i', 0);
  loads.clear();
  EXPECT_EQ(indicesOf(typed.engine->candidateBatch(0, 72, false, 256)), range(0, 72));
  EXPECT_EQ(loads.front().first, 0);
}

TEST(NativeEngineBatch, ASliceIsShortOnlyAtTheSourcesEnd) {
  Typed typed(40);
  EXPECT_EQ(typed.engine->candidateBatch(0, 36, false, 256).size(), 36u);
  EXPECT_TRUE(typed.engine->candidateBatchCanContinue());
  EXPECT_EQ(indicesOf(typed.engine->candidateBatch(36, 36, false, 256)), range(36, 4));
  EXPECT_FALSE(typed.engine->candidateBatchCanContinue());
  typed.session().loads.clear();
  EXPECT_TRUE(typed.engine->candidateBatch(40, 36, false, 256).empty());
  EXPECT_TRUE(typed.session().loads.empty());  // the source is known to be exhausted
}

TEST(NativeEngineBatch, RefusedArgumentsGiveNothingAndLeaveThePage) {
  const struct {
    const char* name;
    std::int64_t offset;
    std::int64_t limit;
  } cases[] = {
      {"a negative offset", -1, 36},
      {"no limit", 0, 0},
      {"a negative limit", 0, -3},
      {"an end past the integers", std::numeric_limits<std::int64_t>::max() - 10, 36},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Typed typed(200);
    ASSERT_EQ(typed.engine->candidateBatch(0, 36, false, 256).size(), 36u);
    typed.session().loads.clear();
    EXPECT_TRUE(typed.engine->candidateBatch(c.offset, c.limit, false, 256).empty());
    EXPECT_TRUE(typed.session().loads.empty());
    // The page still holds its 64 rows.
    EXPECT_EQ(indicesOf(typed.engine->candidateBatch(36, 28, false, 256)), range(36, 28));
    EXPECT_TRUE(typed.session().loads.empty());
  }
}

TEST(NativeEngineBatch, AnIncrementalReadIsBoundedByItsClampedScanBudget) {
  const struct {
    std::int64_t asked;
    std::int64_t bound;
  } cases[] = {{-5, 0}, {0, 0}, {100, 100}, {256, 256}, {1000, 256}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked);
    Typed typed(200);
    typed.engine->candidateBatch(0, 36, true, c.asked);
    ASSERT_FALSE(typed.session().scanBounds.empty());
    EXPECT_EQ(typed.session().scanBounds.front(), c.bound);
  }
  // Reads that are not incremental have no bound.
  Typed typed(200);
  typed.engine->candidateBatch(0, 36, false, 0);
  EXPECT_TRUE(typed.session().scanBounds.empty());
}

TEST(NativeEngineBatch, AnIncrementalReadStoppedByItsBudgetAnswersFromThePageAndDefers) {
  {
    SCOPED_TRACE("a fresh page");
    Typed typed(200);
    EXPECT_TRUE(typed.engine->candidateBatch(0, 36, true, 10).empty());
    EXPECT_TRUE(typed.engine->candidateBatchCanContinue());
    EXPECT_TRUE(typed.engine->candidateBatchWasDeferred());
    // The dropped chunk is read again by the next call.
    typed.session().loads.clear();
    EXPECT_EQ(indicesOf(typed.engine->candidateBatch(0, 36, true, 256)), range(0, 36));
    EXPECT_EQ(typed.session().loads.front().first, 0);
    EXPECT_FALSE(typed.engine->candidateBatchWasDeferred());
  }
  {
    SCOPED_TRACE("a page with rows");
    Typed typed(200);
    ASSERT_EQ(typed.engine->candidateBatch(0, 36, false, 256).size(), 36u);
    EXPECT_EQ(indicesOf(typed.engine->candidateBatch(36, 64, true, 10)), range(36, 28));
    EXPECT_TRUE(typed.engine->candidateBatchCanContinue());
    EXPECT_TRUE(typed.engine->candidateBatchWasDeferred());
    typed.session().loads.clear();
    EXPECT_EQ(indicesOf(typed.engine->candidateBatch(64, 36, false, 256)), range(64, 36));
    EXPECT_EQ(typed.session().loads.front().first, 64);
  }
}

TEST(NativeEngineBatch, AnIncrementalReadDoesOneChunkOfWork) {
  Typed typed(200);
  EXPECT_EQ(indicesOf(typed.engine->candidateBatch(0, 100, true, 256)), range(0, 64));
  EXPECT_TRUE(typed.engine->candidateBatchCanContinue());
  EXPECT_TRUE(typed.engine->candidateBatchWasDeferred());
  EXPECT_EQ(indicesOf(typed.engine->candidateBatch(64, 36, true, 256)), range(64, 36));
  EXPECT_FALSE(typed.engine->candidateBatchWasDeferred());
}

TEST(NativeEngineBatch, AChunkWithNothingAdmittedAdvancesTheSourceAndReadingGoesOn) {
  Typed typed(0);
  typed.session().batch = rows(64, 0, "gan");
  for (const auto& row : rows(10, 64)) typed.session().batch.push_back(row);
  typed.harness.bridge.refusedReadings = {"gan"};
  EXPECT_EQ(indicesOf(typed.engine->candidateBatch(0, 5, false, 256)), range(64, 5));
  EXPECT_EQ(typed.session().loads, (std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 64}, {64, 64}}));
}

TEST(NativeEngineBatch, ATextTheDisplayTestRefusesIsNeverShown) {
  Typed typed(5);
  typed.harness.bridge.refusedTexts = {"词1"};
  EXPECT_EQ(indicesOf(typed.engine->candidateBatch(0, 36, false, 256)), (std::vector<std::int64_t>{0, 2, 3, 4}));
}

TEST(NativeEngineBatch, BridgeRowsCarryTheirSourceRevisionAndLearnNothingFromAnEmptyMemory) {
  Typed typed(3);
  const auto shown = typed.engine->candidateBatch(0, 36, false, 256);
  ASSERT_EQ(shown.size(), 3u);
  for (const auto& row : shown) {
    EXPECT_EQ(row.generation, typed.engine->revision());
    EXPECT_EQ(row.comment, "shi");
    EXPECT_FALSE(row.learnedPreference);
  }
}

TEST(CandidateAdmission, OnlyBridgeRowsAnswerToTheReadingFilterAndEveryTextToTheDisplayTest) {
  ScriptedBridge bridge;
  bridge.refusedReadings = {"gan"};
  const auto shown = [](const std::string& text) { return text != "不可见"; };
  struct Case {
    const char* name;
    std::function<void(InputCandidate&)> mark;
  };
  const Case kinds[] = {
      {"a bridge row", [](InputCandidate&) {}},
      {"a personal row", [](InputCandidate& c) { c.personalID = encoding::Uuid::random(); }},
      {"a mixed English row", [](InputCandidate& c) { c.latinInput = "gan"; }},
      {"a supplementary row", [](InputCandidate& c) { c.supplementaryTrigger = "gan"; }},
      {"a continuation row", [](InputCandidate& c) { c.continuationContext = "前"; }},
      {"a repair row", [](InputCandidate& c) { c.pinyinRepair = "gan"; }},
  };
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.name);
    const bool ownReading = std::string(kind.name) != "a bridge row" && std::string(kind.name) != "a repair row";
    InputCandidate refusedReading("乾", "gan", 0);
    kind.mark(refusedReading);
    EXPECT_EQ(AppleCandidateAdmission::allows(bridge, refusedReading, shown), ownReading);
    InputCandidate hidden("不可见", "bu ke jian", 0);
    kind.mark(hidden);
    EXPECT_FALSE(AppleCandidateAdmission::allows(bridge, hidden, shown));
    InputCandidate plain("干", "gan1", 0);
    kind.mark(plain);
    EXPECT_TRUE(AppleCandidateAdmission::allows(bridge, plain, shown));
  }
  // The text filter runs first, and the display test only after it passes.
  bridge.refusedTexts = {"𠀀"};
  int asked = 0;
  EXPECT_FALSE(AppleCandidateAdmission::allows(bridge, std::string("𠀀"), [&](const std::string&) {
    ++asked;
    return true;
  }));
  EXPECT_EQ(asked, 0);
}

TEST(NativeEngineBatch, RankabilityFollowsTheRowsOriginAndHowItsReadingCoversTheInput) {
  Typed typed(0);
  struct Case {
    const char* name;
    std::function<void(InputCandidate&)> mark;
    std::string comment;
    bool context;
    bool semantic;
  };
  const Case cases[] = {
      {"a full reading", [](InputCandidate&) {}, "shi", true, true},
      {"another reading", [](InputCandidate&) {}, "hao", false, false},
      {"no reading", [](InputCandidate&) {}, "", false, false},
      {"a personal row", [](InputCandidate& c) { c.personalID = encoding::Uuid::random(); }, "shi", false, false},
      {"a mixed English row", [](InputCandidate& c) { c.latinInput = "shi"; }, "shi", false, false},
      {"a supplementary row", [](InputCandidate& c) { c.supplementaryTrigger = "shi"; }, "shi", false, false},
      {"a learned row", [](InputCandidate& c) { c.learnedPreference = true; }, "shi", false, false},
      {"a partial row", [](InputCandidate& c) { c.partialCode = "744"; }, "shi", true, false},
      {"a repair with a remainder",
       [](InputCandidate& c) {
         c.pinyinRepair = "shi";
         c.pinyinRemainder = "x";
       },
       "shi", true, false},
      {"a repair without one, of another reading", [](InputCandidate& c) { c.pinyinRepair = "shi"; }, "hao", false,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InputCandidate row("是", c.comment, 0);
    c.mark(row);
    EXPECT_EQ(typed.engine->canContextRank(row), c.context);
    EXPECT_EQ(typed.engine->canSemanticRank(row), c.semantic);
  }
}

}  // namespace
}  // namespace quillix
