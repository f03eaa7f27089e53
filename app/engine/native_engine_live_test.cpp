#include <gtest/gtest.h>

#include <string>

#include "app/engine/native_engine.h"
#include "app/services/candidate_glyph_support.h"
#include "platform/files/file_io.h"
#include "platform/text/utf8.h"
#include "quillix/bridge.h"
#include "testing/child_process.h"
#include "testing/live_engine_harness.h"
#include "testing/test_fonts.h"

namespace quillix {
namespace {

using testing::LiveEngineHarness;

constexpr const char* nextEpoch = "0F0E0D0C-0B0A-4908-8706-050403020100";

// The candidate font's glyph check decides what the page shows, on fonts
// that every machine of the suite has.
class NativeEngineOnTheBundle : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::useTestFonts(); }
};

NativeEngine::KeyResult type(NativeEngine& engine, std::string_view keys) {
  NativeEngine::KeyResult last;
  for (char key : keys) last = engine.key(static_cast<unsigned char>(key), 0);
  return last;
}

TEST_F(NativeEngineOnTheBundle, TypingNihaoAndSpaceCommitsNihaoOnce) {
  LiveEngineHarness harness;
  auto engine = harness.make();
  ASSERT_TRUE(engine->isUsable());
  EXPECT_EQ(qx_active_session_count(), 1u);

  EXPECT_EQ(type(*engine, "nihao").commit, "");
  EXPECT_EQ(engine->rawInput(), "nihao");
  EXPECT_EQ(engine->preedit(), "ni hao");
  EXPECT_EQ(engine->displayedPreedit(""), "ni hao");
  EXPECT_EQ(engine->compositionCursorUTF16(), 6);
  ASSERT_FALSE(engine->candidates().empty());
  EXPECT_EQ(engine->candidates().front(), "你好");
  for (const auto& text : engine->candidates()) {
    EXPECT_NE(qx_candidate_text_allowed(text.c_str()), 0) << text;
    EXPECT_TRUE(CandidateGlyphSupport::supports(text)) << text;
  }
  EXPECT_EQ(harness.coordinations.made.back()->compositionsBegun, 1);

  const auto committed = engine->key(' ', 0);
  EXPECT_TRUE(committed.handled);
  EXPECT_EQ(committed.commit, "你好");
  EXPECT_EQ(engine->rawInput(), "");
  EXPECT_EQ(engine->preedit(), "");
  EXPECT_TRUE(engine->candidates().empty());
  EXPECT_EQ(engine->key('a', 0).commit, "");
}

TEST_F(NativeEngineOnTheBundle, ThePendingInputIsTakenAsTypedAndEnglishModePassesLetters) {
  LiveEngineHarness harness;
  auto engine = harness.make();
  type(*engine, "nihao");
  EXPECT_EQ(engine->switchToEnglish(true), "nihao");
  EXPECT_TRUE(engine->englishInput());
  EXPECT_EQ(engine->rawInput(), "");
  type(*engine, "ok");
  EXPECT_EQ(engine->rawInput(), "");
  EXPECT_EQ(engine->switchToEnglish(false), "");
  type(*engine, "ni");
  EXPECT_EQ(engine->rawInput(), "ni");
}

TEST_F(NativeEngineOnTheBundle, ACaretMoveInsideThePinyinMovesTheDisplayedCaret) {
  LiveEngineHarness harness;
  auto engine = harness.make();
  type(*engine, "nihao");
  const auto revision = engine->revision();
  // The bridge moves one letter at a time.
  EXPECT_FALSE(engine->movePinyinCursor(-3));
  EXPECT_EQ(engine->revision(), revision);
  ASSERT_TRUE(engine->movePinyinCursor(-1));
  EXPECT_GT(engine->revision(), revision);
  EXPECT_LT(engine->compositionCursorUTF16(), 6);
}

TEST_F(NativeEngineOnTheBundle, AResetByAnotherProcessRestartsBothEnginesInPlaceAtTheirNextKey) {
  LiveEngineHarness harness;
  auto first = harness.make();
  auto second = harness.make();
  ASSERT_TRUE(first->isUsable());
  ASSERT_TRUE(second->isUsable());
  ASSERT_TRUE(first->privacy(true));
  second->switchToEnglish(true);
  EXPECT_EQ(qx_active_session_count(), 2u);

  testing::ChildProcess child([&](testing::Channel&) {
    const std::string epoch = nextEpoch;
    files::writeAtomically(harness.storage / "privacy-reset-generation-v1.txt",
                           ByteView(reinterpret_cast<const std::uint8_t*>(epoch.data()), epoch.size()));
    return 0;
  });
  ASSERT_EQ(child.wait(), 0);

  type(*first, "nihao");
  EXPECT_TRUE(first->isUsable());
  EXPECT_EQ(first->personalEpoch(), nextEpoch);
  EXPECT_EQ(NativeEngine::startRecord().initializedEpoch, nextEpoch);
  EXPECT_TRUE(first->privacyMode());
  EXPECT_EQ(first->rawInput(), "nihao");
  EXPECT_EQ(first->key(' ', 0).commit, "你好");
  // The restart applied the reset to the storage folder.
  const auto applied = files::read(harness.storage / "privacy-applied-v1.txt", 64);
  EXPECT_EQ(std::string(applied.begin(), applied.end()), nextEpoch);
  // The finalise closed the second engine's session with every other.
  EXPECT_EQ(qx_active_session_count(), 1u);
  EXPECT_FALSE(second->isUsable());

  type(*second, "ok");
  EXPECT_TRUE(second->isUsable());
  EXPECT_TRUE(second->englishInput());
  EXPECT_EQ(second->rawInput(), "");
  EXPECT_EQ(qx_active_session_count(), 2u);
}

}  // namespace
}  // namespace quillix
