#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/engine/native_engine.h"
#include "kit/lexicon/personal/personal_lexicon_store.h"
#include "platform/dispatch/main_queue.h"
#include "testing/engine_harness.h"
#include "testing/personal_lexicon_fixtures.h"

namespace quillix {
namespace {

using testing::EngineHarness;
using testing::wordEntry;
using Row = testing::ScriptedBridge::Row;

constexpr auto boundedWait = std::chrono::seconds(60);

bool isMixed(const InputCandidate& row) { return row.latinInput.has_value(); }

// Engines with mixed English on over a provider that counts its calls, on a
// bridge whose keys show a segmented preedit and the rows given per input.
struct MixedRows : ::testing::Test {
  MixedRows() {
    harness.bridge.onKey = [this](BridgeSession id, int key, int) {
      auto& session = harness.bridge.sessions.at(id);
      const bool digit = session.nineKey && key >= '2' && key <= '9';
      if ((key < 'a' || key > 'z') && !digit) return false;
      session.rawInput += static_cast<char>(key);
      const auto shown = segmented.find(session.rawInput);
      session.preedit = shown == segmented.end() ? session.rawInput : shown->second;
      const auto rows = rowsFor.find(session.rawInput);
      session.batch = rows == rowsFor.end() ? std::vector<Row>() : rows->second;
      return true;
    };
  }

  std::shared_ptr<NativeEngine> engine() {
    auto options = harness.options();
    options.mixedEnglishProvider = [this](const std::string& tail) {
      asked.push_back(tail);
      return systemWords;
    };
    auto made = harness.make(std::move(options));
    made->setMixedEnglishEnabled(true);
    // The personal lexicon's first load has landed.
    EXPECT_TRUE(dispatch::MainQueue::shared().runUntil([&] { return !made->personalLexiconLoading(); }, boundedWait));
    return made;
  }
  static void type(NativeEngine& engine, std::string_view keys) {
    for (char key : keys) engine.key(static_cast<unsigned char>(key), 0);
  }
  static std::vector<InputCandidate> page(NativeEngine& engine) { return engine.candidateBatch(0, 36, false, 256); }
  static std::vector<InputCandidate> mixedShown(NativeEngine& engine) {
    auto rows = page(engine);
    std::erase_if(rows, [](const InputCandidate& row) { return !isMixed(row); });
    return rows;
  }
  // Eight Chinese rows under one reading, then its first syllable's rows.
  static std::vector<Row> chineseRows(const std::string& reading, const std::string& first) {
    std::vector<Row> rows = {{"大他", reading, 0}};
    const std::vector<std::string> more = {"打", "大", "达", "答", "搭", "哒", "沓", "妲"};
    for (std::size_t i = 0; i < more.size(); ++i) rows.push_back({more[i], first, static_cast<std::int64_t>(i + 1)});
    return rows;
  }

  EngineHarness harness;
  std::map<std::string, std::string> segmented = {{"data", "da ta"}, {"nihao", "ni hao"}};
  std::map<std::string, std::vector<Row>> rowsFor;
  std::vector<std::string> systemWords;
  std::vector<std::string> asked;
};

TEST_F(MixedRows, EnglishWordsForTypedLettersWithTheirFields) {
  rowsFor["data"] = {{"打", "da", 0}};
  auto engine = this->engine();
  type(*engine, "data");
  const auto rows = mixedShown(*engine);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0].text, "data");
  EXPECT_EQ(rows[0].comment, "英文");
  EXPECT_EQ(rows[0].index, candidate_band::mixedEnglish);
  EXPECT_EQ(rows[0].latinInput, "data");
  EXPECT_EQ(rows[0].sourceInput, "data");
  EXPECT_EQ(rows[0].generation, engine->revision());
  EXPECT_EQ(asked, std::vector<std::string>{"data"});
}

TEST_F(MixedRows, NoSourceGivesRowsOutsideItsConditions) {
  struct Case {
    const char* name;
    std::string keys;
    bool english;
    std::int64_t caret;
  };
  const Case cases[] = {
      {"English input", "data", true, -1},
      {"caret inside the input", "data", false, 2},
      {"33 letters", std::string(33, 'a'), false, -1},
  };
  PersonalLexiconStore(harness.storage).save(PersonalLexicon{1, {wordEntry(1, "da ta", "数据")}, std::nullopt});
  auto engine = this->engine();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    asked.clear();
    engine->switchToEnglish(c.english);
    engine->clear();
    type(*engine, c.keys);
    auto& session = harness.onlySession();
    session.caret = c.caret;
    // The bridge reports no unselected start while the caret is inside.
    session.unselectedStart = c.caret < 0 ? 0 : -1;
    const auto rows = page(*engine);
    EXPECT_TRUE(std::none_of(rows.begin(), rows.end(), [](const InputCandidate& row) {
      return row.latinInput || row.personalID || row.supplementaryTrigger;
    }));
    EXPECT_TRUE(asked.empty());
    EXPECT_FALSE(engine->mixedLeads() || engine->mixedChinesePriority() || engine->mixedLatinDisplayAllowed());
    EXPECT_FALSE(engine->latinDisplay());
  }
}

TEST_F(MixedRows, OneProviderCallPerRevision) {
  systemWords = {"datum", "dataset"};
  auto engine = this->engine();
  type(*engine, "dat");
  const auto first = mixedShown(*engine);
  const auto again = mixedShown(*engine);
  engine->latinDisplay();
  EXPECT_EQ(asked, std::vector<std::string>{"dat"});
  ASSERT_EQ(first.size(), again.size());
  for (std::size_t i = 0; i < first.size(); ++i) EXPECT_EQ(first[i].text, again[i].text);
  type(*engine, "a");
  mixedShown(*engine);
  EXPECT_EQ(asked, (std::vector<std::string>{"dat", "data"}));
}

// A key's answer leaves the English words out and the slices after it add
// them; the Latin display the key shows asks for the words only when the
// Chinese rows do not already rule it out.
TEST_F(MixedRows, TheAnswerLeavesTheWordsToTheSlicesAfterTheKey) {
  struct Case {
    const char* name;
    std::vector<Row> rows;
    bool shownAsTyped;
    std::vector<std::string> askedByTheKey;
  };
  const Case cases[] = {
      {"Chinese rows cover the letters", chineseRows("da ta", "da"), false, {}},
      {"a built-in word no row spells", {{"打", "da", 0}}, true, {"data"}},
      {"no row covers the letters", {{"DT", "da ta", 0}}, true, {"data"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rowsFor["data"] = c.rows;
    asked.clear();
    auto engine = this->engine();
    type(*engine, "data");
    // The key's answer: its rows, then its preedit.
    const auto answer = engine->boundedCandidateBatch(0, 36, 256, 0);
    EXPECT_FALSE(answer.complete);
    EXPECT_TRUE(std::none_of(answer.rows.begin(), answer.rows.end(), isMixed));
    EXPECT_EQ(engine->displayedPreedit("") == "data", c.shownAsTyped);
    EXPECT_EQ(asked, c.askedByTheKey);

    EXPECT_TRUE(engine->probeAhead(std::numeric_limits<std::int64_t>::max()));
    const auto finished = page(*engine);
    EXPECT_TRUE(std::any_of(finished.begin(), finished.end(), [](const InputCandidate& row) {
      return isMixed(row) && row.text == "data";
    }));
    EXPECT_EQ(asked, std::vector<std::string>{"data"});
    EXPECT_EQ(engine->boundedCandidateBatch(0, 36, 256, 0).rows, finished);
  }
}

TEST_F(MixedRows, ShortOrNonLetterTailsAskTheProviderNothing) {
  auto engine = this->engine();
  type(*engine, "da");
  mixedShown(*engine);
  EXPECT_TRUE(asked.empty());
}

TEST_F(MixedRows, NineKeyDigitsGiveKeypadWordsAndNoFlags) {
  auto engine = this->engine();
  ASSERT_TRUE(engine->setNineKeyInputForTesting(true));
  // Chinese text before the caret counts for typed letters only.
  engine->setHostContext(SurroundingText("我们的", ""));
  type(*engine, "43556");
  harness.onlySession().unselectedStart = 0;
  const auto rows = mixedShown(*engine);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0].text, "hello");
  EXPECT_EQ(rows[0].latinInput, "43556");
  EXPECT_TRUE(asked.empty());
  EXPECT_FALSE(engine->mixedLeads() || engine->mixedChinesePriority() || engine->mixedLatinDisplayAllowed());
}

TEST_F(MixedRows, FlagsFollowTheTopRowsAndTheChineseContext) {
  struct Case {
    const char* name;
    std::vector<Row> rows;
    const char* before;
    bool leads;
    bool chinesePriority;
    bool latinDisplay;
  };
  const Case cases[] = {
      {"a built-in word no top row spells", {{"打", "da", 0}}, "", true, false, true},
      {"still leads after Chinese text", {{"打", "da", 0}}, "我们的", true, false, true},
      {"a top row spells it and covers it", chineseRows("da ta", "da"), "", false, true, false},
      {"spelled without an ideograph: nothing covers", {{"DT", "da ta", 0}}, "", false, false, true},
      {"spelled, with Chinese text before", {{"DT", "da ta", 0}}, "我们的", false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rowsFor["data"] = c.rows;
    auto engine = this->engine();
    engine->setHostContext(SurroundingText(c.before, ""));
    type(*engine, "data");
    mixedShown(*engine);
    EXPECT_EQ(engine->mixedLeads(), c.leads);
    EXPECT_EQ(engine->mixedChinesePriority(), c.chinesePriority);
    EXPECT_EQ(engine->mixedLatinDisplayAllowed(), c.latinDisplay);
    EXPECT_EQ(engine->latinDisplay().has_value(), c.latinDisplay);
  }
}

TEST_F(MixedRows, TheLatinDisplayShowsTheLettersWithoutSegmentation) {
  rowsFor["data"] = {{"打", "da", 0}};
  auto engine = this->engine();
  type(*engine, "data");
  ASSERT_EQ(engine->preedit(), "da ta");
  const auto latin = engine->latinDisplay();
  ASSERT_TRUE(latin);
  EXPECT_EQ(latin->selected, "");
  EXPECT_EQ(latin->pending, "data");
  EXPECT_EQ(engine->displayedPreedit(""), "data");
  EXPECT_EQ(engine->compositionCursorUTF16(), 4);

  // Without the grant the bridge's segmentation stands.
  engine->clear();
  type(*engine, "nihao");
  EXPECT_FALSE(engine->latinDisplay());
  EXPECT_EQ(engine->displayedPreedit(""), "ni hao");
  EXPECT_EQ(engine->compositionCursorUTF16(), 6);
}

struct Placement : MixedRows {
  std::vector<InputCandidate> arrange(const char* before) {
    PersonalLexiconStore(harness.storage).save(PersonalLexicon{1, {wordEntry(1, "da ta", "数据")}, std::nullopt});
    auto made = engine();
    made->setHostContext(SurroundingText(before, ""));
    type(*made, "data");
    harness.onlySession().unselectedStart = 0;
    held = made;
    return page(*made);
  }
  std::shared_ptr<NativeEngine> held;
};

TEST_F(Placement, ChinesePriorityPutsSixCoreRowsBeforeTheEnglishRows) {
  rowsFor["data"] = chineseRows("da ta", "da");
  const auto rows = arrange("");
  ASSERT_TRUE(held->mixedChinesePriority());
  ASSERT_GE(rows.size(), 8u);
  EXPECT_TRUE(rows[0].personalID);
  for (std::size_t i = 1; i <= 6; ++i) EXPECT_FALSE(isMixed(rows[i]) || rows[i].personalID) << i;
  EXPECT_TRUE(isMixed(rows[7]));
  EXPECT_EQ(rows[7].text, "data");
}

TEST_F(Placement, ALeadingWordFollowsThePersonalRowsDirectly) {
  rowsFor["data"] = {{"打", "da", 0}, {"大", "da", 1}};
  const auto rows = arrange("");
  ASSERT_TRUE(held->mixedLeads());
  ASSERT_GE(rows.size(), 3u);
  EXPECT_TRUE(rows[0].personalID);
  EXPECT_TRUE(isMixed(rows[1]));
  EXPECT_EQ(rows[1].text, "data");
  // The core rows come after every English row.
  const auto core = std::find_if(rows.begin() + 1, rows.end(), [](const InputCandidate& row) { return !isMixed(row); });
  ASSERT_NE(core, rows.end());
  EXPECT_EQ(core->text, "打");
}

struct DirectChoice : MixedRows {};

TEST_F(DirectChoice, AnEnglishRowCommitsItsWordOutsideTheBridgesLearning) {
  rowsFor["data"] = {{"打", "da", 0}};
  auto engine = this->engine();
  type(*engine, "data");
  const auto rows = mixedShown(*engine);
  ASSERT_FALSE(rows.empty());
  harness.bridge.calls.clear();
  EXPECT_EQ(engine->chooseCandidate(rows[0]), "data");
  EXPECT_EQ(harness.bridge.count("clear"), 1u);
  EXPECT_EQ(harness.bridge.count("selectCandidateAbsolute"), 0u);
  EXPECT_EQ(engine->rawInput(), "");
  EXPECT_TRUE(engine->pendingRelearnIntents().empty());
  EXPECT_TRUE(engine->choiceMemory().entries().empty());
  EXPECT_EQ(engine->ownContext(), "data");
}

TEST_F(DirectChoice, RowsTheirSourceNoLongerMakesAreRefused) {
  struct Case {
    const char* name;
    std::function<void(InputCandidate&)> change;
  };
  const Case cases[] = {
      {"another word", [](InputCandidate& row) { row.text = "zebra"; }},
      {"other typed letters", [](InputCandidate& row) { row.latinInput = "dat"; }},
      {"made for other input", [](InputCandidate& row) { row.sourceInput = "dat"; }},
      {"a supplementary row: that lexicon is empty",
       [](InputCandidate& row) {
         row.latinInput.reset();
         row.supplementaryTrigger = "da ta";
         row.comment = "系统词库";
       }},
  };
  rowsFor["data"] = {{"打", "da", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto engine = this->engine();
    type(*engine, "data");
    auto rows = mixedShown(*engine);
    ASSERT_FALSE(rows.empty());
    auto row = rows[0];
    c.change(row);
    harness.bridge.calls.clear();
    EXPECT_EQ(engine->chooseCandidate(row), "");
    EXPECT_EQ(harness.bridge.count("clear"), 0u);
    EXPECT_EQ(engine->rawInput(), "data");
  }
}

}  // namespace
}  // namespace quillix
