#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/engine/live/live_bridge.h"
#include "app/engine/native_engine.h"
#include "testing/files_on_disk.h"
#include "testing/live_engine_harness.h"
#include "testing/test_fonts.h"

namespace quillix {
namespace {

using testing::LiveEngineHarness;
using Entry = NineKeyChoiceMemory::Entry;

class ChoosingOnTheBundle : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::useTestFonts(); }
};

void type(NativeEngine& engine, std::string_view keys) {
  for (char key : keys) engine.key(static_cast<unsigned char>(key), 0);
}

// The first row shown with this text and reading.
std::optional<InputCandidate> shown(NativeEngine& engine, const std::string& text, const std::string& reading) {
  const auto rows = engine.candidateBatch(0, 36, false, 256);
  const auto found = std::find_if(rows.begin(), rows.end(), [&](const InputCandidate& row) {
    return row.text == text && NativeEngine::candidateReading(row) == reading;
  });
  if (found == rows.end()) return std::nullopt;
  return *found;
}

TEST_F(ChoosingOnTheBundle, ChoosingAWordCommitsItRemembersItsKeysAndWritesTheMemory) {
  LiveEngineHarness harness;
  auto engine = harness.make();
  ASSERT_TRUE(engine->isUsable());
  type(*engine, "nihao");
  const auto row = shown(*engine, "你好", "ni hao");
  ASSERT_TRUE(row);
  EXPECT_EQ(engine->chooseCandidate(*row), "你好");
  EXPECT_EQ(engine->preedit(), "");
  EXPECT_EQ(engine->choiceMemory().entries(), (std::vector<Entry>{{"64426", "nihao", "你好", "", 1}}));
  EXPECT_EQ(engine->pendingRelearnIntents().count(LearningEntry::idOf("ni hao", "你好")), 1u);
  NativeEngine::waitForChoicePersistenceForTesting();
  EXPECT_EQ(NineKeyChoiceMemory::decoded(testing::contentOf(harness.storage / "nine-choice-memory-v4.json")),
            engine->choiceMemory());

  // The next engine of the folder starts with what this one remembered.
  const auto remembered = engine->choiceMemory();
  engine.reset();
  EXPECT_EQ(harness.make()->choiceMemory(), remembered);
}

TEST_F(ChoosingOnTheBundle, AFrontPartIsSelectedWithoutACommitAndRequestedWithTheFinalCommit) {
  LiveEngineHarness harness;
  auto engine = harness.make();
  type(*engine, "nihaoma");
  const auto front = shown(*engine, "你好", "ni hao");
  ASSERT_TRUE(front);
  EXPECT_EQ(engine->chooseCandidate(*front), "");
  EXPECT_EQ(engine->selectedPrefixText(), "你好");
  EXPECT_TRUE(engine->choiceMemory().entries().empty());
  ASSERT_EQ(engine->stagedRelearnChoices().size(), 1u);
  EXPECT_TRUE(engine->pendingRelearnIntents().empty());

  const auto rest = shown(*engine, "吗", "ma");
  ASSERT_TRUE(rest);
  EXPECT_EQ(engine->chooseCandidate(*rest), "你好吗");
  EXPECT_EQ(engine->pendingRelearnIntents().count(LearningEntry::idOf("ni hao", "你好")), 1u);
  EXPECT_EQ(engine->pendingRelearnIntents().count(LearningEntry::idOf("ma", "吗")), 1u);
  EXPECT_TRUE(engine->stagedRelearnChoices().empty());
  EXPECT_EQ(engine->ownContext(), "你好吗");
}

TEST_F(ChoosingOnTheBundle, GoingBackOverAFrontPartDropsItUnlessTheSamePartIsChosenAgain) {
  struct Case {
    const char* name;
    const char* second;
    const char* reading;
    std::vector<std::string> staged;
  };
  const Case cases[] = {
      {"another first part", "你", "ni", {"你|你"}},
      {"the same first part", "你好", "ni hao", {"你好|你好"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LiveEngineHarness harness;
    auto engine = harness.make();
    type(*engine, "nihaoma");
    const auto front = shown(*engine, "你好", "ni hao");
    ASSERT_TRUE(front);
    ASSERT_EQ(engine->chooseCandidate(*front), "");
    engine->key(0xFF08, 0);
    ASSERT_EQ(engine->selectedPrefixText(), "");
    const auto other = shown(*engine, c.second, c.reading);
    ASSERT_TRUE(other);
    EXPECT_EQ(engine->chooseCandidate(*other), "");
    std::vector<std::string> staged;
    for (const auto& choice : engine->stagedRelearnChoices()) staged.push_back(choice.prefix + "|" + choice.row.text);
    EXPECT_EQ(staged, c.staged);
  }
}

TEST_F(ChoosingOnTheBundle, AStagedAssemblyIsASessionThatCommittedThePlanPieceByPiece) {
  struct Case {
    const char* name;
    AssemblyPlan plan;
    bool nineKey;
    bool staged;
  };
  const Case cases[] = {
      {"a sentence in pinyin", {"", "你好吗", {"ni", "hao", "ma"}}, false, true},
      {"a sentence in nine-key mode", {"644262", "你好吗", {"ni", "hao", "ma"}}, true, true},
      {"a text the readings do not spell", {"", "你好", {"ma", "ma"}}, false, false},
      {"no readings", {"", "你好", {}}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LiveEngineHarness harness;
    auto engine = harness.make();
    ASSERT_TRUE(engine->isUsable());
    auto& bridge = LiveBridge::shared();
    const auto open = bridge.activeSessionCount();
    const auto staged = engine->stageAssembly(c.plan, c.nineKey);
    ASSERT_EQ(staged.has_value(), c.staged);
    if (!staged) {
      EXPECT_EQ(bridge.activeSessionCount(), open);
      continue;
    }
    EXPECT_EQ(bridge.rawInput(*staged), "");
    EXPECT_EQ(bridge.activeSessionCount(), open + 1);
    bridge.destroySession(*staged);
  }
}

}  // namespace
}  // namespace quillix
