#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/engine/native_engine.h"
#include "testing/candidate_texts.h"
#include "testing/source_engine.h"

namespace quillix {
namespace {

using testing::ScriptedBridge;
using testing::SourceEngine;
using testing::numbered;
using testing::textsOf;
using Rows = std::vector<ScriptedBridge::Row>;
using Texts = std::vector<std::string>;


// "dia" spelled in full gives one character beyond the basic plane that
// nobody types; its syllables dian and diao give common ones.
constexpr const char* rare = "\xF0\xA0\x80\x80";  // U+20000

SourceEngine::Setup completing() {
  SourceEngine::Setup setup;
  setup.prior = {{"点", 9000}, {"电", 9500}, {"店", 5000}, {"典", 4000}, {"垫", 3000}, {"殿", 2999},
                 {"掉", 8000}, {"调", 7000}, {"吊", 3500}, {"钓", 3100}, {"嗲", 3000}, {"电视", 9000}};
  setup.syllables = {"di", "dia", "dian", "diao", "die", "ding"};
  return setup;
}

void scriptSyllables(ScriptedBridge& bridge) {
  bridge.pinyinProbeRows["dian"] = {{"电视", "dian shi", 0}, {"点", "dian", 1}, {"殿", "dian", 2},
                                    {"电", "dian", 3},       {"掉", "diao", 4}, {"店", "dian", 5},
                                    {"典", "dian", 6},       {"垫", "dian", 7}};
  bridge.pinyinProbeRows["diao"] = {{"掉", "diao", 0}, {"调", "diao", 1}, {"点", "dian", 2},
                                    {"吊", "diao", 3}, {"钓", "diao", 4}};
}

const Rows rareOnly = {{rare, "dia", 0}, {"的", "de", 1}};

TEST(RareFullSpellingCompletions, LettersSpelledOnlyAsARareCharacterOfferCommonOnesThatContinueThem) {
  SourceEngine engine(completing());
  scriptSyllables(engine.bridge());
  // A character the bridge lists already is not offered again.
  engine.type("dia", {{rare, "dia", 0}, {"店", "dian", 1}, {"的", "de", 2}});
  const auto rows = engine.engine->rareFullSpellingCompletions();

  EXPECT_EQ(textsOf(rows), (Texts{"点", "电", "典", "垫", "掉", "调", "吊", "钓"}));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].index, candidate_band::rareCompletion - static_cast<std::int64_t>(i));
    EXPECT_EQ(rows[i].initialsInput, "dia");
    EXPECT_TRUE(rows[i].prefixCompletion);
    EXPECT_EQ(rows[i].sourceInput, "dia");
  }
  const auto& calls = engine.bridge().calls;
  std::vector<std::string> probes;
  for (const auto& call : calls)
    if (call.starts_with("setPinyinProbeInput ")) probes.push_back(call);
  EXPECT_EQ(probes, (std::vector<std::string>{"setPinyinProbeInput dian", "setPinyinProbeInput diao"}));
  ASSERT_FALSE(engine.bridge().destroyed.empty());
  EXPECT_TRUE(engine.bridge().destroyed.back().second.privateMode);
  EXPECT_FALSE(engine.bridge().destroyed.back().second.nineKey);
  EXPECT_EQ(engine.bridge().sessions.size(), 1u);

  // Pinyin input hands them out as its initials rows, with no probe of its own.
  EXPECT_EQ(textsOf(engine.engine->initialsCandidates()), textsOf(rows));
  EXPECT_EQ(engine.bridge().count("setNineInitialsProbeInput 342"), 0u);
  // On the page they follow the row that spells the letters.
  EXPECT_EQ(textsOf(engine.engine->candidateBatch(0, 36, false, 256)),
            (Texts{rare, "点", "电", "典", "垫", "掉", "调", "吊", "钓", "店", "的"}));
}

TEST(RareFullSpellingCompletions, APinnedCompletionLeadsOutsidePrivacyMode) {
  auto setup = completing();
  setup.pins = {{"diao", "钓"}};
  for (const bool privacy : {false, true}) {
    SCOPED_TRACE(privacy);
    SourceEngine engine(setup);
    scriptSyllables(engine.bridge());
    engine.engine->privacy(privacy);
    engine.type("dia", rareOnly);
    const auto rows = textsOf(engine.engine->rareFullSpellingCompletions());
    EXPECT_EQ(rows.front(), privacy ? "点" : "钓");
    EXPECT_EQ(rows.size(), 8u);
  }
}

TEST(RareFullSpellingCompletions, NoneUnlessEveryShownFullSpellingIsRareAndTheInputFits) {
  struct Case {
    const char* name;
    std::string input;
    Rows bridgeRows;
    std::function<void(SourceEngine&)> arrange;
    bool offered;
  };
  const auto nothing = [](SourceEngine&) {};
  const Case cases[] = {
      {"no row spells the letters", "dia", {{"的", "de", 0}}, nothing, false},
      {"a common character spells them", "dia", {{rare, "dia", 0}, {"嗲", "dia", 1}}, nothing, false},
      {"one the panel cannot show does not count",
       "dia",
       {{rare, "dia", 0}, {"嗲", "dia", 1}},
       [](SourceEngine& e) { e.bridge().refusedTexts.insert("嗲"); },
       true},
      {"only one the panel cannot show", "dia", rareOnly, [](SourceEngine& e) { e.bridge().refusedTexts.insert(rare); },
       false},
      {"the rare character was chosen before",
       "dia",
       rareOnly,
       [](SourceEngine& e) { e.engine->rememberChoice("342", InputCandidate(rare, "dia", 0), "", false); },
       false},
      {"a choice counts for nothing in privacy mode",
       "dia",
       rareOnly,
       [](SourceEngine& e) {
         e.engine->rememberChoice("342", InputCandidate(rare, "dia", 0), "", false);
         e.engine->privacy(true);
       },
       true},
      {"a selected prefix", "dia", rareOnly, [](SourceEngine& e) { e.session().selectedPrefix = "的"; }, false},
      {"the caret inside", "dia", rareOnly, [](SourceEngine& e) { e.session().caret = 1; }, false},
      {"six letters", "diandi", {{rare, "dian di", 0}}, nothing, false},
      {"one letter", "d", {{rare, "d", 0}}, nothing, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SourceEngine engine(completing());
    scriptSyllables(engine.bridge());
    engine.type(c.input, c.bridgeRows);
    c.arrange(engine);
    EXPECT_EQ(engine.engine->rareFullSpellingCompletions().empty(), !c.offered);
    EXPECT_EQ(engine.bridge().sessions.size(), 1u);
  }
}

TEST(RareFullSpellingCompletions, ARareCharacterWithAPriorOrPinnedStopsThem) {
  struct Case {
    const char* name;
    std::uint64_t prior;
    bool pinned;
  };
  const Case cases[] = {{"a prior", 10, false}, {"pinned", 0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto setup = completing();
    if (c.prior) setup.prior[rare] = c.prior;
    if (c.pinned) setup.pins = {{"dia", rare}};
    SourceEngine engine(setup);
    scriptSyllables(engine.bridge());
    engine.type("dia", rareOnly);
    EXPECT_TRUE(engine.engine->rareFullSpellingCompletions().empty());
  }
}

TEST(CoreBatch, PinyinInitialsFollowTheRowsThatSpellOrCoverTheInputAndTheBridgeFillsTheRest) {
  SourceEngine engine({});
  engine.bridge().initialsRows["77"] = {{"试试", "shi shi", 0}, {"是", "shi", 1}};
  Rows bridgeRows = {{"色素", "se su", 0}};
  for (int i = 1; i < 100; ++i) bridgeRows.push_back({"他" + std::to_string(i), "ta", i});
  bridgeRows[70] = {"试试", "shi shi", 70};
  engine.type("ss", bridgeRows);

  Texts expected = {"试试", "色素", "是"};
  for (int i = 1; i < 100; ++i)
    if (i != 70) expected.push_back("他" + std::to_string(i));
  EXPECT_EQ(textsOf(engine.engine->candidateBatch(0, 200, false, 256)), expected);
}

TEST(CoreBatch, LongPinyinInputWithAVowelIsCoveredWithOneAbbreviationAtMost) {
  struct Case {
    const char* name;
    std::string input;
    std::string code;
    ScriptedBridge::Row covering;
    Texts expected;
  };
  const Case cases[] = {
      {"six letters", "ssxian", "779426", {"事实线", "shi shi xian", 1}, {"事实线", "是", "他0"}},
      {"seven letters", "ssxiang", "7794264", {"事实像", "shi shi xiang", 1}, {"是", "他0", "事实像"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SourceEngine engine({});
    engine.bridge().initialsRows[c.code] = {{"是", "shi", 0}};
    engine.type(c.input, {{"他0", "ta", 0}, c.covering});
    EXPECT_EQ(textsOf(engine.engine->candidateBatch(0, 36, false, 256)), c.expected);
  }
}

TEST(CoreBatch, NineKeyInputWithoutBridgeRowsLeadsWithPinnedThenWholeThenPartialRows) {
  SourceEngine::Setup setup;
  setup.nineKey = true;
  setup.pins = {{"a", numbered("", 59)}};
  SourceEngine engine(setup);
  Rows probe;
  Texts whole, partial;
  for (int i = 0; i < 10; ++i) {
    whole.push_back(numbered("按", i));
    probe.push_back({whole.back(), "an an", i});
  }
  for (int i = 0; i < 10; ++i) {
    partial.push_back(numbered("", 50 + i));
    probe.push_back({partial.back(), "a", 10 + i});
  }
  engine.bridge().initialsRows["2626"] = probe;
  engine.type("2626");

  Texts expected = {partial[9]};
  expected.insert(expected.end(), whole.begin(), whole.begin() + 8);
  expected.insert(expected.end(), partial.begin(), partial.begin() + 8);
  expected.insert(expected.end(), {whole[8], whole[9], partial[8]});
  EXPECT_EQ(textsOf(engine.engine->candidateBatch(0, 36, false, 256)), expected);
}

}  // namespace
}  // namespace quillix
