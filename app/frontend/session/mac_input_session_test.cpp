#include "app/frontend/session/mac_input_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/frontend/session/key_symbols.h"
#include "testing/input_session_driver.h"
#include "testing/live_engine_harness.h"
#include "testing/test_fonts.h"

namespace quillix {
namespace {

using testing::InputSessionDriver;
using testing::LiveEngineHarness;
namespace keys = key_symbols;

// Sessions over the real engine, on the bundle's pinyin data.
class InputSessionTyping : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::useTestFonts(); }

  void SetUp() override {
    engine = harness.make();
    ASSERT_TRUE(engine->isUsable());
  }
  InputSessionDriver& driver(std::optional<bool> capsLockSwitch = false) {
    if (!driver_) driver_ = std::make_unique<InputSessionDriver>(engine, capsLockSwitch);
    return *driver_;
  }

  LiveEngineHarness harness;
  std::shared_ptr<NativeEngine> engine;
  std::unique_ptr<InputSessionDriver> driver_;
};

TEST_F(InputSessionTyping, PinyinShowsAsMarkedTextAndReturnCommitsTheLetters) {
  auto& d = driver();
  EXPECT_TRUE(d.type("nihao"));
  EXPECT_EQ(d.text.markedText(), "ni hao");
  EXPECT_EQ(d.text.selection(), (imk::Range{6, 0}));

  EXPECT_TRUE(d.press(std::nullopt, testing::returnCode));
  EXPECT_EQ(d.text.text(), "nihao");
  EXPECT_EQ(d.text.marked().location, imk::Range::notFound);
  EXPECT_EQ(engine->rawInput(), "");
}

TEST_F(InputSessionTyping, ReturnCommitsTheChosenPartAndTheLettersLeft) {
  auto& d = driver();
  ASSERT_TRUE(d.type("nihao"));
  const auto& page = engine->candidates();
  const auto ni = std::find(page.begin(), page.end(), "你");
  ASSERT_NE(ni, page.end());
  const auto digit = static_cast<std::int32_t>('1' + (ni - page.begin()));
  ASSERT_TRUE(engine->key(digit, 0).handled);
  ASSERT_EQ(engine->selectedPrefixText(), "你");

  EXPECT_TRUE(d.press(std::nullopt, testing::returnCode));
  EXPECT_EQ(d.text.text(), "你hao");
}

TEST_F(InputSessionTyping, ShiftLeftAtTheStartOfThePinyinIsConsumedAndChangesNothing) {
  auto& d = driver();
  ASSERT_TRUE(d.type("ni"));
  for (int step = 0; step < 8; ++step) d.press(std::nullopt, testing::leftCode, keys::shiftFlag);
  const auto cursor = engine->compositionCursorUTF16();
  const auto marked = d.text.markedText();
  const auto selection = d.text.selection();
  ASSERT_EQ(cursor, 0);

  EXPECT_TRUE(d.press(std::nullopt, testing::leftCode, keys::shiftFlag));
  EXPECT_EQ(engine->compositionCursorUTF16(), cursor);
  EXPECT_EQ(d.text.markedText(), marked);
  EXPECT_EQ(d.text.selection(), selection);
  EXPECT_EQ(d.text.text(), marked);
  EXPECT_EQ(engine->rawInput(), "ni");
}

TEST_F(InputSessionTyping, DigitsAndANumbersPointAreTypedLiterally) {
  auto& d = driver();
  EXPECT_TRUE(d.press("3"));
  EXPECT_TRUE(d.press("."));
  EXPECT_EQ(d.text.text(), "3.");
  EXPECT_EQ(d.session->numericLiteralTail(), "3.");
  EXPECT_EQ(engine->rawInput(), "");
  EXPECT_EQ(engine->ownContext(), "3.");

  EXPECT_TRUE(d.type("ni"));
  EXPECT_EQ(d.session->numericLiteralTail(), "");
}

TEST_F(InputSessionTyping, APointAfterANumberInTheDocumentIsLiteral) {
  auto& d = driver();
  d.text.setText("共 5", -1);
  EXPECT_TRUE(d.press("."));
  EXPECT_EQ(d.text.text(), "共 5.");
}

TEST_F(InputSessionTyping, APointAfterOtherTextGoesToTheEngine) {
  auto& d = driver();
  d.text.setText("abc", -1);
  d.press(".");
  EXPECT_NE(d.text.text(), "abc.");
  EXPECT_EQ(d.session->numericLiteralTail(), "");
}

TEST_F(InputSessionTyping, ModifiedKeysGoToTheApplicationUntouched) {
  auto& d = driver();
  ASSERT_TRUE(d.type("ni"));
  d.text.calls.clear();
  for (const auto flag : {keys::controlFlag, keys::optionFlag, keys::commandFlag, keys::shiftFlag | keys::commandFlag}) {
    EXPECT_FALSE(d.press("a", testing::textCode, flag)) << flag;
    EXPECT_FALSE(d.press(std::nullopt, testing::returnCode, flag)) << flag;
  }
  EXPECT_EQ(engine->rawInput(), "ni");
  EXPECT_TRUE(d.text.calls.empty());
}

TEST_F(InputSessionTyping, AKeyTheEngineLeavesAloneReachesTheApplicationWithoutAClientCall) {
  auto& d = driver();
  d.text.setText("ab", -1);
  d.text.calls.clear();
  EXPECT_FALSE(d.press(std::nullopt, testing::deleteCode));
  EXPECT_TRUE(d.text.calls.empty());
  EXPECT_EQ(d.text.text(), "ab");
}

TEST_F(InputSessionTyping, KeysWithoutASymbolGoToTheApplication) {
  auto& d = driver();
  EXPECT_FALSE(d.press(std::nullopt));
  EXPECT_FALSE(d.press("ab"));
  EXPECT_FALSE(d.press(""));
  EXPECT_TRUE(d.text.calls.empty());
}

TEST_F(InputSessionTyping, TheEngineLearnsTheFieldBeforeACompositionStarts) {
  auto& d = driver();
  d.text.setText("今天天气", -1);
  ASSERT_TRUE(d.type("n"));
  EXPECT_EQ(engine->hostContext(), SurroundingText("今天天气", ""));
}

TEST_F(InputSessionTyping, AProtectedFieldGivesTheEngineNoContext) {
  auto& d = driver();
  d.text.setText("secret", -1);
  d.text.secure = true;
  d.type("n");
  EXPECT_FALSE(engine->hostContext());
}

TEST_F(InputSessionTyping, CapsLockSwitchesToEnglishAndTypesNoCapitals) {
  auto& d = driver(true);
  ASSERT_TRUE(d.type("ni"));
  EXPECT_TRUE(d.press(std::nullopt, testing::capsLockCode, keys::capsLockFlag));
  EXPECT_TRUE(d.session->english());
  EXPECT_EQ(d.text.text(), "ni");

  EXPECT_TRUE(d.press("A", testing::textCode, keys::capsLockFlag));
  EXPECT_TRUE(d.press("A", testing::textCode, keys::capsLockFlag | keys::shiftFlag));
  EXPECT_EQ(d.text.text(), "niaA");

  // Caps Lock released: the next key is Chinese again.
  EXPECT_TRUE(d.press("n"));
  EXPECT_FALSE(d.session->english());
  EXPECT_EQ(engine->rawInput(), "n");
}

TEST_F(InputSessionTyping, TheFirstKeyAfterCapsLockWasEngagedSwitchesFirst) {
  auto& d = driver(true);
  EXPECT_TRUE(d.press("a", testing::textCode, keys::capsLockFlag));
  EXPECT_TRUE(d.session->english());
  EXPECT_EQ(d.text.text(), "a");
  EXPECT_EQ(engine->rawInput(), "");
}

TEST_F(InputSessionTyping, WithTheSwitchOffCapsLockNeverChangesTheMode) {
  auto& d = driver(false);
  EXPECT_FALSE(d.press(std::nullopt, testing::capsLockCode, keys::capsLockFlag));
  EXPECT_TRUE(d.press("n", testing::textCode, keys::capsLockFlag));
  EXPECT_TRUE(d.press("n"));
  EXPECT_FALSE(d.session->english());
  EXPECT_EQ(engine->rawInput(), "nn");
}

TEST_F(InputSessionTyping, EnglishModeHandsLettersToTheEngine) {
  auto& d = driver();
  d.toggleEnglish();
  EXPECT_TRUE(d.session->english());
  EXPECT_FALSE(d.press("a"));
  EXPECT_FALSE(d.press(std::nullopt, testing::returnCode));
  EXPECT_EQ(engine->rawInput(), "");
  EXPECT_TRUE(d.text.text().empty());
}

TEST_F(InputSessionTyping, ToggleEnglishCommitsTheComposition) {
  auto& d = driver();
  ASSERT_TRUE(d.type("hao"));
  d.toggleEnglish();
  EXPECT_EQ(d.text.text(), "hao");
  EXPECT_EQ(engine->rawInput(), "");
}

TEST_F(InputSessionTyping, FinishingCommitsTheCompositionAndEndsTheLiteralTail) {
  auto& d = driver();
  ASSERT_TRUE(d.press("7"));
  ASSERT_TRUE(d.type("hao"));
  IMKClient client(d.text, std::nullopt);
  d.session->finishComposition(client);
  EXPECT_EQ(d.text.text(), "7hao");
  EXPECT_EQ(d.session->numericLiteralTail(), "");
  EXPECT_EQ(engine->rawInput(), "");
}

TEST_F(InputSessionTyping, BackSpaceShortensTheLiteralTail) {
  auto& d = driver();
  ASSERT_TRUE(d.press("4"));
  ASSERT_TRUE(d.press("2"));
  d.press(std::nullopt, testing::deleteCode);
  EXPECT_EQ(d.session->numericLiteralTail(), "4");
  for (char digit : std::string(40, '9')) d.press(std::string(1, digit));
  EXPECT_EQ(d.session->numericLiteralTail(), std::string(32, '9'));
}

TEST_F(InputSessionTyping, AnEngineStartedUnderAnotherEpochGetsNoKey) {
  auto& d = driver();
  NativeEngine::startRecord().initializedEpoch = "another";
  EXPECT_FALSE(d.press("n"));
  EXPECT_FALSE(d.press("3"));
  EXPECT_EQ(engine->rawInput(), "");
  EXPECT_TRUE(d.text.calls.empty());
}

TEST_F(InputSessionTyping, AnAnnouncedResetClearsTheCompositionAndTheSessionsState) {
  auto& d = driver();
  ASSERT_TRUE(d.press("5"));
  ASSERT_TRUE(d.type("ni"));
  ASSERT_TRUE(d.resetHandler);
  d.resetHandler();
  EXPECT_EQ(engine->rawInput(), "");
  EXPECT_EQ(d.session->numericLiteralTail(), "");

  EXPECT_TRUE(d.type("h"));
  EXPECT_EQ(engine->rawInput(), "h");
}

TEST_F(InputSessionTyping, ANewEpochIsNoticedAtTheNextKey) {
  auto& d = driver();
  ASSERT_TRUE(d.type("ni"));
  d.epoch = "0F0E0D0C-0B0A-4908-8706-050403020100";
  EXPECT_TRUE(d.type("h"));
  EXPECT_EQ(engine->rawInput(), "h");
  EXPECT_EQ(d.session->observedPersonalEpoch(), d.epoch);
}

TEST_F(InputSessionTyping, TheResetObserverOutlivesNoSession) {
  auto& d = driver();
  auto handler = d.resetHandler;
  d.session.reset();
  EXPECT_EQ(d.observationsStopped, 1);
  handler();
  EXPECT_EQ(engine->rawInput(), "");
}

}  // namespace
}  // namespace quillix
