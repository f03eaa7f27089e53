#include <gtest/gtest.h>

#include <limits>

#include "app/engine/native_engine.h"
#include "testing/engine_harness.h"

namespace quillix {
namespace {

using testing::EngineHarness;

TEST(NativeEngineKeys, UDiaeresisReachesThePinyinSessionAsVAndTheEnglishSessionUnchanged) {
  EngineHarness harness;
  auto engine = harness.make();
  engine->key(0xFC, 0);
  EXPECT_EQ(harness.onlySession().keys.back(), 0x76);
  engine->switchToEnglish(true);
  engine->key(0xFC, 0);
  EXPECT_EQ(harness.onlySession().keys.back(), 0xFC);
}

TEST(NativeEngineKeys, OnlyALetterOrKeypadDigitIntoAnEmptyCompositionOutsidePrivacyBeginsOne) {
  struct Case {
    const char* name;
    std::vector<std::int32_t> keys;
    bool privacy;
    int begun;
  };
  const Case cases[] = {
      {"a letter", {'n'}, false, 1},
      {"an upper-case letter", {'N'}, false, 1},
      {"a keypad digit", {'5'}, false, 1},
      {"the digit 1", {'1'}, false, 0},
      {"the digit 0", {'0'}, false, 0},
      {"a blank", {' '}, false, 0},
      {"a second letter", {'n', 'i'}, false, 1},
      {"a letter in privacy mode", {'n'}, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EngineHarness harness;
    auto engine = harness.make();
    if (c.privacy) {
      ASSERT_TRUE(engine->privacy(true));
    }
    for (auto key : c.keys) engine->key(key, 0);
    EXPECT_EQ(harness.coordinations.made.back()->compositionsBegun, c.begun);
  }
}

TEST(NativeEngineKeys, AKeyReturnsItsCommitOnceAndRepublishesTheComposition) {
  EngineHarness harness;
  auto engine = harness.make();
  harness.bridge.onKey = [&](BridgeSession id, int keycode, int) {
    auto& session = harness.bridge.session(id);
    if (keycode == ' ') {
      const auto chosen = session.page.front();
      harness.bridge.clear(id);
      session.pendingCommit = chosen;
      session.hasNextPage = false;
      return true;
    }
    session.rawInput += static_cast<char>(keycode);
    session.preedit = session.rawInput;
    session.page = {"你", "呢", "拟"};
    session.pageNumber = 0;
    session.hasNextPage = true;
    return true;
  };
  std::vector<std::string> published;
  engine->candidates.observe([&](const std::vector<std::string>& texts) {
    published.push_back(texts.empty() ? "" : texts.front());
  });
  EXPECT_TRUE(engine->key('n', 0).handled);
  EXPECT_EQ(engine->preedit(), "n");
  EXPECT_EQ(engine->candidates(), (std::vector<std::string>{"你", "呢", "拟"}));
  EXPECT_TRUE(engine->hasNextPage());
  EXPECT_EQ(published, std::vector<std::string>{"你"});

  const auto committed = engine->key(' ', 0);
  EXPECT_TRUE(committed.handled);
  EXPECT_EQ(committed.commit, "你");
  EXPECT_EQ(engine->rawInput(), "");
  EXPECT_EQ(engine->preedit(), "");
  EXPECT_TRUE(engine->candidates().empty());
  EXPECT_FALSE(engine->hasNextPage());
  EXPECT_EQ(engine->key('x', 0).commit, "");
}

TEST(NativeEngineKeys, APageTextTheBridgeFilterRefusesNeverReachesTheGivenDisplayTest) {
  EngineHarness harness;
  auto options = harness.options();
  std::vector<std::string> asked;
  options.candidateIsDisplayable = [&](const std::string& text) {
    asked.push_back(text);
    return text != "拟";
  };
  auto engine = harness.make(options);
  harness.bridge.refusedTexts = {"𠀀"};
  harness.onlySession().page = {"你", "𠀀", "拟", "呢"};
  engine->key('n', 0);
  EXPECT_EQ(engine->candidates(), (std::vector<std::string>{"你", "呢"}));
  EXPECT_EQ(asked, (std::vector<std::string>{"你", "拟", "呢"}));
  // The options' test replaces the default one.
  EXPECT_TRUE(harness.displayTested.empty());
}

TEST(NativeEngineKeys, WithoutAGivenTestTheDefaultDisplayTestDecides) {
  EngineHarness harness;
  auto engine = harness.make();
  harness.onlySession().page = {"你", "呢"};
  engine->key('n', 0);
  EXPECT_EQ(harness.displayTested, (std::vector<std::string>{"你", "呢"}));
}

TEST(NativeEngineKeys, EveryChangeOfTheCompositionMarksTheCheckpointGate) {
  struct Case {
    const char* name;
    std::function<void(NativeEngine&)> act;
    bool marks;
  };
  const Case cases[] = {
      {"a key", [](auto& e) { e.key('a', 0); }, true},
      {"clearing", [](auto& e) { e.clear(); }, true},
      {"a caret move", [](auto& e) { e.movePinyinCursor(-1); }, true},
      {"taking the pending input", [](auto& e) { e.takePendingInput(); }, true},
      {"the privacy switch", [](auto& e) { e.privacy(true); }, true},
      {"finishing", [](auto& e) { e.finish(); }, true},
      {"reading the display", [](auto& e) { e.displayedPreedit(""); e.compositionCursorUTF16(); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EngineHarness harness;
    auto engine = harness.make();
    const auto before = engine->learningCheckpointGate();
    c.act(*engine);
    const auto& after = engine->learningCheckpointGate();
    EXPECT_EQ(after.mutation != before.mutation, c.marks);
    EXPECT_EQ(after.validationGeneration != before.validationGeneration, c.marks);
  }
}

TEST(NativeEngineKeys, ACaretMoveTheBridgeRefusesChangesNothing) {
  EngineHarness harness;
  auto engine = harness.make();
  engine->key('n', 0);
  const auto revision = engine->revision();
  harness.bridge.refuseCursorMoves = true;
  EXPECT_FALSE(engine->movePinyinCursor(-1));
  EXPECT_EQ(engine->revision(), revision);
  harness.bridge.refuseCursorMoves = false;
  EXPECT_TRUE(engine->movePinyinCursor(-1));
  EXPECT_GT(engine->revision(), revision);
}

TEST(NativeEngineKeys, ACaretMoveOutOfRangeOrInEnglishModeNeverReachesTheBridge) {
  EngineHarness harness;
  auto engine = harness.make();
  EXPECT_FALSE(engine->movePinyinCursor(std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1));
  EXPECT_FALSE(engine->movePinyinCursor(std::int64_t(std::numeric_limits<std::int32_t>::min()) - 1));
  engine->switchToEnglish(true);
  EXPECT_FALSE(engine->movePinyinCursor(1));
  EXPECT_EQ(harness.bridge.count("movePinyinCursor"), 0u);
}

TEST(NativeEngineKeys, MixedEnglishSwitchesOnlyBetweenCompositionsAndOnlyWhenItChanges) {
  EngineHarness harness;
  auto engine = harness.make();
  engine->key('n', 0);
  EXPECT_FALSE(engine->setMixedEnglishEnabled(true));
  EXPECT_FALSE(engine->mixedEnglishEnabled());
  engine->clear();
  EXPECT_TRUE(engine->setMixedEnglishEnabled(true));
  EXPECT_TRUE(engine->mixedEnglishEnabled());
  EXPECT_FALSE(engine->setMixedEnglishEnabled(true));
}

TEST(NativeEngineKeys, SwitchingToEnglishTakesThePendingInputEvenWhenTheBridgeRefusesTheMode) {
  EngineHarness harness;
  auto engine = harness.make();
  engine->key('n', 0);
  engine->key('i', 0);
  harness.bridge.refuseModeSwitches = true;
  EXPECT_EQ(engine->switchToEnglish(true), "ni");
  EXPECT_FALSE(engine->englishInput());
  EXPECT_EQ(engine->rawInput(), "");
  harness.bridge.refuseModeSwitches = false;
  EXPECT_EQ(engine->switchToEnglish(true), "");
  EXPECT_TRUE(engine->englishInput());
}

TEST(NativeEnginePrivacy, TheSwitchForgetsTheRecencyObservationAndKeepsEnglishMode) {
  EngineHarness harness;
  auto engine = harness.make();
  engine->switchToEnglish(true);
  harness.bridge.calls.clear();
  const auto revision = engine->revision();
  EXPECT_TRUE(engine->privacy(true));
  EXPECT_TRUE(engine->privacyMode());
  EXPECT_TRUE(harness.onlySession().privateMode);
  EXPECT_EQ(harness.coordinations.made.back()->recencyObservationsForgotten, 1);
  EXPECT_EQ(harness.bridge.count("setAsciiMode on"), 1u);
  EXPECT_GT(engine->revision(), revision + 1);
}

TEST(NativeEnginePrivacy, ARefusedSwitchLeavesTheModeAndStillRepublishes) {
  EngineHarness harness;
  auto engine = harness.make();
  harness.bridge.refuseModeSwitches = true;
  const auto revision = engine->revision();
  EXPECT_FALSE(engine->privacy(true));
  EXPECT_FALSE(engine->privacyMode());
  EXPECT_EQ(harness.coordinations.made.back()->recencyObservationsForgotten, 0);
  EXPECT_EQ(engine->revision(), revision + 1);
}

}  // namespace
}  // namespace quillix
