#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "app/engine/live/live_bridge.h"
#include "app/engine/native_engine.h"
#include "kit/lexicon/text_characters.h"
#include "testing/candidate_texts.h"
#include "testing/live_engine_harness.h"
#include "testing/test_fonts.h"

namespace quillix {
namespace {

using testing::LiveEngineHarness;
using testing::textsOf;

class InitialsOnTheBundle : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::useTestFonts(); }
};

void type(NativeEngine& engine, std::string_view keys) {
  for (char key : keys) engine.key(static_cast<unsigned char>(key), 0);
}

bool holds(const std::vector<InputCandidate>& rows, const std::string& text) {
  return std::any_of(rows.begin(), rows.end(), [&](const InputCandidate& row) { return row.text == text; });
}

TEST_F(InitialsOnTheBundle, ADoubledLetterOffersReduplicatedWordsAndClosesEveryProbe) {
  LiveEngineHarness harness;
  auto engine = harness.make();
  ASSERT_TRUE(engine->isUsable());

  type(*engine, "hh");
  const auto rows = engine->initialsCandidates();
  EXPECT_TRUE(holds(rows, "哈哈"));
  EXPECT_TRUE(holds(rows, "呵呵"));
  for (const auto& row : rows) EXPECT_TRUE(row.initialsInput == "hh" || row.initialsInput == "h") << row.text;
  EXPECT_TRUE(holds(engine->candidateBatch(0, 36, false, 256), "哈哈"));
  engine->clear();
  EXPECT_EQ(LiveBridge::shared().activeSessionCount(), 1);

  type(*engine, "hd");
  EXPECT_TRUE(engine->initialsCandidates().empty());
}

TEST_F(InitialsOnTheBundle, NineKeyLaughterJoinsRepeatedHeadsToTheWordsTheRestSpells) {
  LiveEngineHarness harness;
  auto engine = harness.make();
  ASSERT_TRUE(engine->setNineKeyInputForTesting(true));

  type(*engine, "4444");
  const auto fours = engine->initialsCandidates();
  ASSERT_FALSE(fours.empty());
  EXPECT_TRUE(isRepeatedText(fours.front().text)) << fours.front().text;
  engine->clear();

  type(*engine, "44426");
  const auto rows = engine->initialsCandidates();
  // Assembly stops once the probe and assembled rows reach 512; the rows of
  // typed letters come after them.
  EXPECT_LE(std::count_if(rows.begin(), rows.end(),
                          [](const InputCandidate& row) { return row.index > candidate_band::pinyinInitials; }),
            512);
  const auto joined = std::find_if(rows.begin(), rows.end(), [](const InputCandidate& row) { return row.text == "哈哈好"; });
  ASSERT_NE(joined, rows.end());
  EXPECT_EQ(joined->initialsInput, "44426");
  EXPECT_EQ(joined->initialsSuffix, 3);
  // Rows covering every key come first.
  const auto firstPartial = std::find_if(rows.begin(), rows.end(), [](const InputCandidate& row) {
    return row.initialsInput != "44426";
  });
  EXPECT_TRUE(std::all_of(firstPartial, rows.end(), [](const InputCandidate& row) { return row.initialsInput != "44426"; }));
  engine->clear();
  EXPECT_EQ(LiveBridge::shared().activeSessionCount(), 1);
}

TEST_F(InitialsOnTheBundle, ChoosingARowForTheFirstKeysLeavesTheRestComposedOnOneSession) {
  LiveEngineHarness harness;
  auto engine = harness.make();
  type(*engine, "ssh");
  const auto rows = engine->initialsCandidates();
  const auto front = std::find_if(rows.begin(), rows.end(), [](const InputCandidate& row) {
    return row.initialsInput == "ss";
  });
  ASSERT_NE(front, rows.end());

  EXPECT_EQ(engine->chooseCandidate(*front), front->text);
  EXPECT_EQ(engine->rawInput(), "h");
  EXPECT_EQ(LiveBridge::shared().activeSessionCount(), 1);
  EXPECT_EQ(engine->ownContext(), front->text);
}

TEST_F(InitialsOnTheBundle, TheStartOfASyllableStillLeadsWithTheBridgesCommonWords) {
  LiveEngineHarness harness;
  auto engine = harness.make();
  for (const std::string letters : {"zh", "sh", "ch"}) {
    SCOPED_TRACE(letters);
    type(*engine, letters);
    EXPECT_TRUE(engine->rareFullSpellingCompletions().empty());
    const auto page = engine->candidateBatch(0, 36, false, 256);
    ASSERT_FALSE(page.empty());
    EXPECT_GE(page.front().index, 0) << page.front().text;
    engine->clear();
  }
}

}  // namespace
}  // namespace quillix
