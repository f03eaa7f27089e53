#include <gtest/gtest.h>

#include "quillix/bridge.h"

#include <algorithm>
#include <functional>

#include "app/coordination/learning_sync_failure.h"
#include "app/engine/native_engine.h"
#include "kit/learning/input_data_error.h"
#include "testing/engine_harness.h"
#include "testing/expect_failure.h"
#include "testing/files_on_disk.h"

namespace quillix {
namespace {

using testing::contentOf;
using testing::EngineHarness;
using testing::placeFile;
using testing::ScriptedCoordination;
using Strings = std::vector<std::string>;

InputCandidate row(std::string text, std::string comment) { return InputCandidate(std::move(text), std::move(comment), 0); }

bool remembers(const NineKeyChoiceMemory& memory, const std::string& text) {
  return std::any_of(memory.entries().begin(), memory.entries().end(),
                     [&](const NineKeyChoiceMemory::Entry& entry) { return entry.text == text; });
}

// An engine on the scripted bridge that remembers choosing 你好 for 64426.
struct ManagedEngine {
  EngineHarness harness;
  std::shared_ptr<NativeEngine> engine = harness.make();
  ScriptedCoordination& coordination = *harness.coordinations.made.back();

  ManagedEngine() {
    engine->rememberChoice("64426", row("你好", "ni hao"), "", false);
    NativeEngine::waitForChoicePersistenceForTesting();
  }
  std::string memoryFile() const { return contentOf(harness.storage / "nine-choice-memory-v4.json"); }
};

TEST(NativeEngineWords, OnlyPlainPinyinRowsOfTheSharedLexiconOutsidePrivacyAreManageable) {
  EngineHarness harness;
  auto engine = harness.make();
  struct Case {
    const char* name;
    std::string comment;
    std::function<void(InputCandidate&)> mark;
    bool manageable;
  };
  const Case cases[] = {
      {"plain pinyin", "Ni Hao", [](InputCandidate&) {}, true},
      {"apostrophes only", "'", [](InputCandidate&) {}, true},
      {"digits", "64426", [](InputCandidate&) {}, false},
      {"a symbol", "ni-hao", [](InputCandidate&) {}, false},
      {"empty", " ", [](InputCandidate&) {}, false},
      {"a personal row", "ni hao", [](InputCandidate& c) { c.personalID = encoding::Uuid::random(); }, false},
      {"a mixed English row", "ni hao", [](InputCandidate& c) { c.latinInput = "nihao"; }, false},
      {"a supplementary row", "ni hao", [](InputCandidate& c) { c.supplementaryTrigger = "nihao"; }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InputCandidate row("你好", c.comment, 0);
    c.mark(row);
    EXPECT_EQ(engine->canManage(row), c.manageable);
  }
  EXPECT_EQ(NativeEngine::candidateReading(InputCandidate("你好", "\tNi Hao ", 0)), "ni hao");
  ASSERT_TRUE(engine->privacy(true));
  EXPECT_FALSE(engine->canManage(InputCandidate("你好", "ni hao", 0)));
}

TEST(NativeEngineWords, AnAutoPhraseIsLearnedWithItsNormalisedReadingUnlessItsTextOrReadingIsUnfit) {
  std::string longText;
  for (int i = 0; i < 128; ++i) longText += "你好";
  struct Case {
    const char* name;
    std::string text;
    std::string reading;
    bool privacy;
    bool learned;
  };
  const Case cases[] = {
      {"a phrase", "你好", " Ni  Hao ", false, true},
      {"an emoji", "你\U0001F600", "ni xiao", false, false},
      {"a control character", "你\t好", "ni hao", false, false},
      {"257 UTF-16 units", longText + "好", "ni hao", false, false},
      {"a reading of blanks", "你好", "  ", false, false},
      {"privacy mode", "你好", "ni hao", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EngineHarness harness;
    auto engine = harness.make();
    if (c.privacy) {
      ASSERT_TRUE(engine->privacy(true));
    }
    const auto mutation = engine->learningCheckpointGate().mutation;
    EXPECT_EQ(engine->learnAutoPhrase(c.text, c.reading), c.learned);
    EXPECT_EQ(harness.bridge.learnedPhrases,
              c.learned ? std::vector<std::string>{"ni hao|你好"} : std::vector<std::string>{});
    EXPECT_EQ(engine->learningCheckpointGate().mutation > mutation, c.learned);
  }
  EngineHarness refusing;
  refusing.bridge.learnPhraseResult = 0;
  auto engine = refusing.make();
  EXPECT_FALSE(engine->learnAutoPhrase("你好", "ni hao"));
  EXPECT_EQ(refusing.bridge.learnedPhrases.size(), 1u);
}

// librime counts what it commits itself: a built phrase that is that very
// commit is not typed into the bridge a second time; any other still is.
TEST(NativeEngineWords, AnAutoPhraseLibrimeCommittedItselfIsNotLearnedAgain) {
  EngineHarness harness;
  auto engine = harness.make();
  harness.onlySession().pendingCommit = "你好";
  ASSERT_EQ(engine->key(' ', 0).commit, "你好");
  EXPECT_FALSE(engine->learnAutoPhrase("你好", "ni hao"));
  EXPECT_TRUE(harness.bridge.learnedPhrases.empty());
  EXPECT_TRUE(engine->learnAutoPhrase("拟好", "ni hao"));
  EXPECT_EQ(harness.bridge.learnedPhrases, std::vector<std::string>{"ni hao|拟好"});
}

TEST(NativeEngineWords, RowsThatCannotBeManagedAreRefusedBeforeTheCoordinationHearsOfThem) {
  struct Case {
    const char* name;
    std::function<void(InputCandidate&)> mark;
    std::string comment;
    bool privacy;
  };
  const Case cases[] = {
      {"a personal row", [](InputCandidate& c) { c.personalID = encoding::Uuid::random(); }, "ni hao", false},
      {"a mixed English row", [](InputCandidate& c) { c.latinInput = "nihao"; }, "ni hao", false},
      {"a supplementary row", [](InputCandidate& c) { c.supplementaryTrigger = "nihao"; }, "ni hao", false},
      {"digits", [](InputCandidate&) {}, "64426", false},
      {"privacy mode", [](InputCandidate&) {}, "ni hao", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::optional<bool> pinned : {std::optional<bool>(true), std::optional<bool>(false), std::optional<bool>()}) {
      ManagedEngine managed;
      if (c.privacy) {
        ASSERT_TRUE(managed.engine->privacy(true));
      }
      auto candidate = row("你好", c.comment);
      c.mark(candidate);
      EXPECT_FAILURE(managed.engine->manage(candidate, pinned), InputDataError::invalidRecord);
      EXPECT_TRUE(managed.coordination.managed.empty());
      EXPECT_TRUE(managed.harness.bridge.pinCalls.empty());
    }
  }
}

// The bridge looks for pinned words among the first rows of its list only:
// a librime row deeper than that is refused a pin, while unpinning and a
// frequency reset stay open to it. The engine's own rows (negative) are
// not librime's and are always offered one.
TEST(NativeEngineWords, PinsReachOnlyTheRowsTheBridgeLooksAt) {
  ManagedEngine managed;
  auto last = row("掬", "ju");
  last.index = QX_PINNED_ROW_REACH - 1;
  auto deeper = row("菊", "ju");
  deeper.index = QX_PINNED_ROW_REACH;
  auto own = row("局", "ju");
  own.index = -50000;
  EXPECT_TRUE(NativeEngine::canPin(last));
  EXPECT_FALSE(NativeEngine::canPin(deeper));
  EXPECT_TRUE(NativeEngine::canPin(own));
  managed.engine->manage(last, true);
  EXPECT_FAILURE(managed.engine->manage(deeper, true), InputDataError::invalidRecord);
  managed.engine->manage(own, true);
  EXPECT_EQ(managed.coordination.managed, (Strings{"ju|掬|pin", "ju|局|pin"}));
  managed.engine->manage(deeper, false);
  EXPECT_EQ(managed.coordination.managed, (Strings{"ju|掬|pin", "ju|局|pin", "ju|菊|unpin"}));
}

TEST(NativeEngineWords, PinsGoThroughTheCoordinationAndUnpinningPinsTheRestAgain) {
  ManagedEngine managed;
  auto& engine = *managed.engine;
  auto& bridge = managed.harness.bridge;
  engine.enqueueExplicitRelearn(LearningEntry::fresh("ni hao", "你好"));
  engine.manage(row("你好", "Ni Hao"), true);
  EXPECT_TRUE(engine.pendingRelearnIntents().empty());
  EXPECT_TRUE(engine.managementPending());
  EXPECT_TRUE(engine.isPinned(row("你好", "ni hao")));
  engine.manage(row("世界", "shi jie"), true);
  EXPECT_EQ(bridge.pinCalls, (Strings{"ni hao|你好|pinned", "ni hao|你好|unpinned", "ni hao|你好|pinned",
                                      "shi jie|世界|pinned"}));

  bridge.pinCalls.clear();
  const auto mutation = engine.learningCheckpointGate().mutation;
  engine.manage(row("你好", "ni hao"), false);
  EXPECT_EQ(managed.coordination.managed,
            (Strings{"ni hao|你好|pin", "shi jie|世界|pin", "ni hao|你好|unpin"}));
  EXPECT_EQ(bridge.pinCalls, (Strings{"ni hao|你好|unpinned", "shi jie|世界|unpinned", "shi jie|世界|pinned"}));
  EXPECT_FALSE(engine.isPinned(row("你好", "ni hao")));
  EXPECT_GT(engine.learningCheckpointGate().mutation, mutation);
  // Pinning leaves the choice memory alone.
  EXPECT_TRUE(remembers(engine.choiceMemory(), "你好"));
}

TEST(NativeEngineWords, AFrequencyResetForgetsAnAutoLearnedPhraseAndOtherwiseWaitsForTheNextCheckpoint) {
  struct Case {
    const char* name;
    int status;
    bool pinnedFirst;
    Strings managed;
    Strings forgotten;
  };
  const Case cases[] = {
      {"an auto-learned phrase", 2, false, {"ni hao|你好|forget"}, {"ni hao|你好"}},
      {"a pinned auto-learned phrase", 2, true, {"ni hao|你好|pin", "ni hao|你好|reset"}, {}},
      {"a phrase of the list", 1, false, {"ni hao|你好|reset"}, {}},
      {"a word the bridge cannot rate", -1, false, {"ni hao|你好|reset"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ManagedEngine managed;
    managed.harness.bridge.phraseStatus["你好"] = c.status;
    if (c.pinnedFirst) managed.engine->manage(row("你好", "ni hao"), true);
    ASSERT_NE(managed.memoryFile().find("你好"), std::string::npos);

    managed.engine->manage(row("你好", "ni hao"), std::nullopt);
    EXPECT_EQ(managed.coordination.managed, c.managed);
    EXPECT_EQ(managed.harness.bridge.forgottenPhrases, c.forgotten);
    // The bridge refuses count resets while the session is open; the
    // checkpoint carries the reset instead.
    EXPECT_EQ(managed.harness.bridge.count("resetWordFrequency"), 0u);
    EXPECT_EQ(managed.coordination.resets.size(), c.forgotten.empty() ? 1u : 0u);
    EXPECT_FALSE(remembers(managed.engine->choiceMemory(), "你好"));
    EXPECT_EQ(managed.memoryFile().find("你好"), std::string::npos);
    EXPECT_EQ(managed.engine->isPinned(row("你好", "ni hao")), c.pinnedFirst);
  }
}

TEST(NativeEngineWords, AnUnreadableChoiceMemoryStillAllowsPinsButNoResetOrForget) {
  EngineHarness harness;
  placeFile(harness.storage / "nine-choice-memory-v4.json", "not a memory");
  auto engine = harness.make();
  ASSERT_FALSE(engine->choiceMemoryWritable());
  auto& coordination = *harness.coordinations.made.back();

  engine->manage(row("你好", "ni hao"), true);
  EXPECT_EQ(harness.bridge.pinCalls, Strings{"ni hao|你好|pinned"});
  // The coordination keeps the reset it recorded; pins are applied again.
  EXPECT_FAILURE(engine->manage(row("世界", "shi jie"), std::nullopt), InputDataError::invalidRecord);
  EXPECT_EQ(coordination.managed, (Strings{"ni hao|你好|pin", "shi jie|世界|reset"}));
  EXPECT_EQ(harness.bridge.pinCalls.back(), "ni hao|你好|pinned");

  harness.bridge.phraseStatus["再见"] = 2;
  EXPECT_FALSE(engine->forgetAutoPhrase("再见", "zai jian"));
  EXPECT_FAILURE(engine->manage(row("再见", "zai jian"), std::nullopt), LearningSyncFailure::importFailed);
  EXPECT_EQ(coordination.managed.size(), 2u);
  EXPECT_TRUE(harness.bridge.forgottenPhrases.empty());
  EXPECT_EQ(contentOf(harness.storage / "nine-choice-memory-v4.json"), "not a memory");
}

TEST(NativeEngineWords, AForgetThatFailsPartWayReportsFalseAndStillReappliesThePins) {
  struct Case {
    const char* name;
    std::function<void(ManagedEngine&)> spoil;
    Strings managed;
    bool memoryKept;
  };
  const Case cases[] = {
      {"the coordination refuses", [](ManagedEngine& m) { m.coordination.refuseManagement = true; }, {}, true},
      {"the bridge refuses", [](ManagedEngine& m) { m.harness.bridge.forgetPhraseResult = -1; },
       {"ni hao|你好|forget"}, true},
      {"nothing fails", [](ManagedEngine&) {}, {"ni hao|你好|forget"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ManagedEngine managed;
    managed.engine->manage(row("世界", "shi jie"), true);
    managed.coordination.managed.clear();
    managed.harness.bridge.pinCalls.clear();
    c.spoil(managed);
    EXPECT_EQ(managed.engine->forgetAutoPhrase("你好", " Ni Hao "), !c.memoryKept);
    EXPECT_EQ(managed.coordination.managed, c.managed);
    EXPECT_EQ(remembers(managed.engine->choiceMemory(), "你好"), c.memoryKept);
    EXPECT_EQ(managed.harness.bridge.pinCalls, (Strings{"shi jie|世界|unpinned", "shi jie|世界|pinned"}));
  }
  ManagedEngine privacy;
  ASSERT_TRUE(privacy.engine->privacy(true));
  EXPECT_FALSE(privacy.engine->forgetAutoPhrase("你好", "ni hao"));
  EXPECT_TRUE(privacy.coordination.managed.empty());
}

}  // namespace
}  // namespace quillix
