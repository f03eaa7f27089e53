#include <gtest/gtest.h>

#include "app/engine/cycle/composition_text.h"
#include "app/engine/native_engine.h"
#include "app/engine/rows/input_candidate.h"
#include "testing/engine_harness.h"

namespace quillix {
namespace {

using testing::EngineHarness;
using testing::ScriptedBridge;

// An engine whose session shows the given composition after one key.
struct ShownComposition {
  ShownComposition(std::string raw, std::string preedit, std::string prefix = "", std::int64_t start = -1,
                   std::int64_t caret = -1, std::string nineDisplay = "", std::string nineReadable = "")
      : raw(std::move(raw)),
        preedit(std::move(preedit)),
        prefix(std::move(prefix)),
        start(start),
        caret(caret),
        nineDisplay(std::move(nineDisplay)),
        nineReadable(std::move(nineReadable)) {}

  std::string raw;
  std::string preedit;
  std::string prefix;
  std::int64_t start;
  std::int64_t caret;
  std::string nineDisplay;
  std::string nineReadable;
};

void show(EngineHarness& harness, NativeEngine& engine, const ShownComposition& shown) {
  harness.bridge.onKey = [&harness, shown](BridgeSession id, int, int) {
    auto& session = harness.bridge.session(id);
    session.rawInput = shown.raw;
    session.preedit = shown.preedit;
    session.selectedPrefix = shown.prefix;
    session.unselectedStart = shown.start;
    session.caret = shown.caret;
    session.nineDisplay = shown.nineDisplay;
    session.nineReadable = shown.nineReadable;
    return true;
  };
  engine.key('x', 0);
}

TEST(NativeEngineDisplay, TakingThePendingInputJoinsTheSelectedPrefixToTheUnselectedRest) {
  struct Case {
    const char* name;
    ShownComposition shown;
    std::string taken;
  };
  const Case cases[] = {
      {"a prefix that consumed two letters", {"nihao", "你hao", "你", 2}, "你hao"},
      {"a prefix with blanks around it", {"nihao", "你 hao", " 你 ", 2}, "你hao"},
      {"no prefix", {"nihao", "ni hao", "", -1}, "nihao"},
      {"a prefix without a start", {"nihao", "你hao", "你", -1}, "nihao"},
      {"a start beyond the input", {"nihao", "你hao", "你", 6}, "nihao"},
      {"a start at the end", {"nihao", "你好", "你好", 5}, "你好"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EngineHarness harness;
    auto engine = harness.make();
    show(harness, *engine, c.shown);
    EXPECT_EQ(engine->takePendingInput(), c.taken);
    EXPECT_EQ(engine->rawInput(), "");
    EXPECT_EQ(engine->preedit(), "");
  }
}

TEST(NativeEngineDisplay, TheCaretCountsUtf16UnitsOfThePreeditBeforeIt) {
  struct Case {
    const char* name;
    std::string preedit;
    std::int64_t caret;
    std::int64_t units;
  };
  const Case cases[] = {
      {"at the end of ni hao", "ni hao", -1, 6},
      {"inside ni hao", "ni hao", 2, 2},
      {"after a Han character", "你hao", 3, 1},
      {"after a character outside the basic plane", "\xF0\xA0\x80\x80hao", 4, 2},
      {"inside a character, repaired", "你hao", 2, 1},
      {"at the start", "ni hao", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EngineHarness harness;
    auto engine = harness.make();
    show(harness, *engine, {"nihao", c.preedit, "", -1, c.caret});
    EXPECT_EQ(engine->compositionCursorUTF16(), c.units);
    EXPECT_EQ(engine->displayedPreedit(""), c.preedit);
  }
}

TEST(NativeEngineDisplay, NineKeyInputShowsOneLetterPerKeyOrTheBridgeDisplay) {
  struct Case {
    const char* name;
    ShownComposition shown;
    std::string reading;
    std::string displayed;
  };
  const Case cases[] = {
      {"a syllable per key", {"64", "64"}, "ni hao", "n h"},
      {"the reading's letters under the keys", {"64426", "64426"}, "ni'hao", "ni'hao"},
      {"middle letters without a reading", {"94", "94"}, "", "y h"},
      {"the bridge's display for input that is not all digits", {"64'4", "64'4", "", -1, -1, "ni h"}, "ni hao",
       "ni h"},
      {"middle letters for digits the reading fits no way", {"644", "644", "", -1, -1, "ni h"}, "ni hao", "n h h"},
      {"the bridge's display once a prefix is chosen", {"64426", "你hao", "你", 2, -1, "你 hao"}, "ni hao", "你 hao"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EngineHarness harness;
    auto engine = harness.make();
    ASSERT_TRUE(engine->setNineKeyInputForTesting(true));
    EXPECT_TRUE(harness.onlySession().nineKey);
    show(harness, *engine, c.shown);
    EXPECT_EQ(engine->displayedPreedit(c.reading), c.displayed);
  }
}

TEST(NativeEngineDisplay, NineKeyPendingInputIsTheReadablePreeditOrThePrefixWithTheDigitsLeft) {
  struct Case {
    const char* name;
    ShownComposition shown;
    std::string taken;
    bool cleared;
  };
  const Case cases[] = {
      {"a readable preedit loses its blanks", {"64426", "64426", "", -1, -1, "", "ni hao"}, "nihao", true},
      {"an ellipsis gives way to the digits", {"64426", "64426", "", -1, -1, "", "ni\u2026"}, "64426", true},
      {"nothing readable gives way to the digits", {"64426", "64426", "", -1, -1, "", ""}, "64426", true},
      {"an ellipsis after a prefix", {"64426", "你426", "你", 2, -1, "", "你h\u2026"}, "你426", true},
      {"a prefix without a start keeps the composition", {"64426", "你426", "你", -1, -1, "", "\u2026"}, "",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EngineHarness harness;
    auto engine = harness.make();
    ASSERT_TRUE(engine->setNineKeyInputForTesting(true));
    show(harness, *engine, c.shown);
    EXPECT_EQ(engine->takeReadablePendingInput("ni hao"), c.taken);
    EXPECT_EQ(engine->rawInput().empty(), c.cleared);
  }
}

TEST(NativeEngineDisplay, NineKeyTakingPendingInputGivesTheDigits) {
  EngineHarness harness;
  auto engine = harness.make();
  ASSERT_TRUE(engine->setNineKeyInputForTesting(true));
  show(harness, *engine, {"64426", "64426", "", -1, -1, "", "ni hao"});
  EXPECT_EQ(engine->takePendingInput(), "64426");
  EXPECT_EQ(engine->rawInput(), "");
}

TEST(NativeEngineDisplay, ReadingPartsAreCanonicalSyllables) {
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"ni hao", {"ni", "hao"}},
      {"xi'an", {"xi", "an"}},
      {" Lü  lue'NUE ", {"lv", "lve", "nve"}},
      {"''", {}},
  };
  for (const auto& [reading, parts] : cases) {
    SCOPED_TRACE(reading);
    EXPECT_EQ(NativeEngine::readingParts(reading), parts);
  }
}

TEST(InputCandidate, ARowMadeFromTextCommentAndIndexHasEveryOtherFieldEmpty) {
  const InputCandidate row("你好", "ni hao", 3);
  EXPECT_EQ(row.text, "你好");
  EXPECT_EQ(row.comment, "ni hao");
  EXPECT_EQ(row.index, 3);
  EXPECT_FALSE(row.replacementInput || row.sourceInput || row.assemblyID || row.generation ||
               row.continuationContext || row.personalID || row.latinInput || row.supplementaryTrigger ||
               row.partialCode || row.pinyinRepair || row.pinyinRemainder || row.initialsInput);
  EXPECT_EQ(row.initialsSuffix, 0);
  EXPECT_FALSE(row.prefixCompletion || row.learnedPreference || row.preservedNinePath || row.preservedNinePrefix);
}

}  // namespace
}  // namespace quillix
