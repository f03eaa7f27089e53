#include <gtest/gtest.h>

#include <algorithm>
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

SourceEngine pinyin() { return SourceEngine({}); }
SourceEngine nineKey(std::vector<std::pair<std::string, std::string>> pins = {}) {
  SourceEngine::Setup setup;
  setup.nineKey = true;
  setup.pins = std::move(pins);
  return SourceEngine(setup);
}

Rows others(int count, int from = 0) {
  Rows rows;
  for (int i = from; i < from + count; ++i) rows.push_back({"他" + std::to_string(i), "ta", i});
  return rows;
}


TEST(InitialsCandidates, PinyinInputIsReadAsInitialsOnlyWhenItBeginsWithADoubledLetterNoTopRowSpells) {
  Rows spelledAt31 = others(31);
  spelledAt31.push_back({"啊啊", "a a", 31});
  Rows spelledAt32 = others(32);
  spelledAt32.push_back({"啊啊", "a a", 32});
  struct Case {
    const char* name;
    std::string input;
    Rows bridgeRows;
    Texts expected;
  };
  const Case cases[] = {
      {"a doubled letter", "ss", {{"算是", "suan shi", 0}, {"所", "suo", 1}}, {"试试", "说说", "是"}},
      {"two different letters", "sd", {{"算是", "suan shi", 0}}, {}},
      {"one letter", "s", {{"所", "suo", 0}}, {}},
      {"a top row that spells the letters", "aa", spelledAt31, {}},
      {"a row spelling them after the first 32", "aa", spelledAt32, {"啊啊"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto engine = pinyin();
    engine.bridge().initialsRows["77"] = {{"试试", "shi shi", 0}, {"说说", "shuo shuo", 1}, {"是", "shi", 2}};
    engine.bridge().initialsRows["22"] = {{"啊啊", "a a", 0}};
    engine.type(c.input, c.bridgeRows);
    const auto rows = engine.engine->initialsCandidates();
    EXPECT_EQ(textsOf(rows), c.expected);
    for (const auto& row : rows) {
      EXPECT_EQ(row.sourceInput, c.input);
      EXPECT_EQ(row.generation, engine.engine->revision());
    }
    engine.engine->clear();
    EXPECT_EQ(engine.bridge().sessions.size(), 1u);
  }
}

TEST(InitialsCandidates, TheRowsOfOneRevisionAreBuiltOnceAndNeedTheCaretAtTheEnd) {
  auto engine = pinyin();
  engine.bridge().initialsRows["77"] = {{"试试", "shi shi", 0}, {"是", "shi", 1}};
  engine.type("ss");
  const auto first = engine.engine->initialsCandidates();
  ASSERT_EQ(textsOf(first), (Texts{"试试", "是"}));
  EXPECT_EQ(first[0].initialsInput, "ss");
  EXPECT_EQ(first[1].initialsInput, "s");
  EXPECT_EQ(first[0].index, candidate_band::nineInitials);
  const auto probes = engine.bridge().count("createPrivateSession nine-key");
  EXPECT_EQ(textsOf(engine.engine->initialsCandidates()), textsOf(first));
  EXPECT_EQ(engine.bridge().count("createPrivateSession nine-key"), probes);

  engine.session().caret = 1;
  EXPECT_TRUE(engine.engine->initialsCandidates().empty());
  engine.session().caret = -1;
  engine.engine->key('s', 0);
  engine.bridge().initialsRows["777"] = {{"实施", "shi shi", 0}};
  EXPECT_EQ(textsOf(engine.engine->initialsCandidates()), (Texts{"实施"}));
}

TEST(InitialsCandidates, NineKeyDigitsTheBridgeReadsAreTriedOnlyAsOneKeyTwiceOrAfterTwoFours) {
  struct Case {
    const char* name;
    std::string digits;
    Rows bridgeRows;
    bool probed;
  };
  const Case cases[] = {
      {"digits the bridge reads", "26", {{"爱", "ai", 0}}, false},
      {"one key twice", "22", {{"爸爸", "ba ba", 0}}, true},
      {"two fours and more", "4426", {{"还好", "hai hao", 0}}, true},
      {"one four", "426", {{"好", "hao", 0}}, false},
      {"no bridge row", "26", {}, true},
      {"one digit", "2", {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto engine = nineKey();
    engine.type(c.digits, c.bridgeRows);
    engine.engine->initialsCandidates();
    EXPECT_EQ(engine.bridge().count("setNineInitialsProbeInput " + c.digits), c.probed ? 1u : 0u);
    engine.engine->clear();
    EXPECT_EQ(engine.bridge().sessions.size(), 1u);
  }
}

TEST(InitialsCandidates, ARunOfOneKeyProbesEightDigitsAndOtherInputSixteenWithoutCuts) {
  struct Case {
    const char* name;
    std::string digits;
    std::string probe;
  };
  const Case cases[] = {
      {"one key ten times", "4444444444", "44444444"},
      {"eighteen digits", "234567892345678923", "2345678923456789"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto engine = nineKey();
    engine.type(c.digits);
    const auto keys = engine.bridge().count("processKey");
    engine.engine->initialsCandidates();
    std::vector<std::string> probes;
    for (const auto& call : engine.bridge().calls)
      if (call.starts_with("setNineInitialsProbeInput ")) probes.push_back(call);
    EXPECT_EQ(probes, (std::vector<std::string>{"setNineInitialsProbeInput " + c.probe}));
    // No letters are typed without a cut.
    EXPECT_EQ(engine.bridge().count("processKey"), keys);
  }
}

// 4 4 4 2 6: the run of three 4s is cut at two and three keys, read as
// initials and as the letters g, h and i typed that often, and the heads are
// joined to the words that 4 2 6 and 2 6 spell.
struct LaughingTail {
  SourceEngine engine = nineKey();

  LaughingTail() {
    auto& bridge = engine.bridge();
    bridge.initialsRows["44426"] = {{"哈哈好", "ha ha hao", 0}};
    bridge.initialsRows["44"] = {{"嘿嘿", "hei hei", 0}};
    bridge.typedRows["hh"] = {{"哈哈", "ha ha", 0}, {"呵呵", "he he", 1}, {"嘿嘿", "hei hei", 2}};
    bridge.typedRows["hhh"] = {{"哈哈哈", "ha ha ha", 0}};
    bridge.predictionRows["426"] = {{"好", "hao", 0}, {"号", "hao", 1}, {"嗨", "hai", 2}};
    bridge.predictionRows["26"] = {{"按", "an", 0}};
  }
};

TEST(InitialsCandidates, HeadsForARunOfOneKeyAreJoinedToWhatTheRestSpells) {
  LaughingTail tail;
  auto& engine = tail.engine;
  engine.type("44426");
  const auto destroyedBefore = engine.bridge().destroyed.size();
  const auto rows = engine.engine->initialsCandidates();

  EXPECT_EQ(textsOf(rows), (Texts{"哈哈好", "嘿嘿好", "呵呵好", "嘿嘿号", "哈哈号", "呵呵号", "哈哈哈按", "嘿嘿",
                                 "哈哈", "呵呵", "哈哈哈"}));
  // Made twice, by the first probe and by joining 哈哈 to 好: one row with
  // the larger weight.
  EXPECT_EQ(rows[0].comment, "ha ha hao");
  EXPECT_EQ(rows[0].initialsSuffix, 3);
  EXPECT_EQ(rows[1].comment, "hei hei hao");
  EXPECT_EQ(rows[1].initialsInput, "44426");
  EXPECT_EQ(rows[6].initialsSuffix, 2);
  EXPECT_EQ(rows[7].initialsInput, "44");
  EXPECT_EQ(rows[8].index, candidate_band::pinyinInitials);
  EXPECT_EQ(rows[10].initialsInput, "444");

  const auto& calls = engine.bridge().calls;
  EXPECT_EQ(engine.bridge().count("setNineInitialsProbeInput 44"), 1u);
  EXPECT_EQ(engine.bridge().count("setNineInitialsProbeInput 444"), 1u);
  std::vector<std::string> suffixInputs;
  for (const auto& call : calls)
    if (call.starts_with("setPredictionInput ")) suffixInputs.push_back(call);
  EXPECT_EQ(suffixInputs, (std::vector<std::string>{"setPredictionInput 426", "setPredictionInput 26"}));

  // Every probe is private and stays open while the composition lasts; the
  // letters are typed into a pinyin one, and the first probe is destroyed
  // last.
  EXPECT_EQ(engine.bridge().destroyed.size(), destroyedBefore);
  engine.engine->clear();
  const auto closed = engine.closedSince(destroyedBefore);
  ASSERT_EQ(closed.size(), 3u);
  const auto letters = std::find_if(closed.begin(), closed.end(), [](const auto& s) { return !s.nineKey; });
  ASSERT_NE(letters, closed.end());
  EXPECT_EQ(letters->keys, (std::vector<int>{'g', 'g', 'h', 'h', 'i', 'i', 'g', 'g', 'g', 'h', 'h', 'h', 'i', 'i', 'i'}));
  for (const auto& probe : closed) EXPECT_TRUE(probe.privateMode);
  const auto& destroyed = engine.bridge().destroyed;
  const auto firstOpened = std::min_element(destroyed.begin() + static_cast<std::ptrdiff_t>(destroyedBefore),
                                            destroyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  EXPECT_EQ(firstOpened, destroyed.end() - 1);
  EXPECT_EQ(engine.bridge().sessions.size(), 1u);
}

// Each key rebuilds the rows, but an input probed before in the composition
// is not probed again: 4 4 4 2 and then 6 cut at the same keys.
TEST(InitialsCandidates, AKeyProbesOnlyWhatTheCompositionHasNotProbed) {
  LaughingTail tail;
  auto& engine = tail.engine;
  const auto lettersPressed = [&] {
    std::size_t presses = 0;
    for (const auto& session : engine.closedSince(0))
      if (!session.nineKey) presses += session.keys.size();
    return presses;
  };
  engine.type("4442");
  const auto first = engine.engine->initialsCandidates();
  engine.type("6");
  const auto second = engine.engine->initialsCandidates();
  EXPECT_EQ(engine.bridge().count("setNineInitialsProbeInput 44"), 1u);
  EXPECT_EQ(engine.bridge().count("setNineInitialsProbeInput 444"), 1u);
  EXPECT_EQ(engine.bridge().count("setNineInitialsProbeInput 44426"), 1u);
  EXPECT_EQ(textsOf(second), (Texts{"哈哈好", "嘿嘿好", "呵呵好", "嘿嘿号", "哈哈号", "呵呵号", "哈哈哈按", "嘿嘿",
                                   "哈哈", "呵呵", "哈哈哈"}));
  // Both keys ran in one session of each kind, which the composition's end
  // closes; the later key cleared the initials session's earlier input.
  EXPECT_EQ(engine.bridge().count("createPrivateSession nine-key"), 2u);
  EXPECT_EQ(engine.bridge().count("createPrivateSession pinyin"), 1u);
  EXPECT_EQ(lettersPressed(), 0u);
  engine.engine->clear();
  EXPECT_EQ(lettersPressed(), 15u);
  EXPECT_EQ(engine.bridge().sessions.size(), 1u);

  // A new composition probes afresh, in new sessions.
  engine.type("44426");
  EXPECT_EQ(textsOf(engine.engine->initialsCandidates()), textsOf(second));
  EXPECT_EQ(engine.bridge().count("setNineInitialsProbeInput 44"), 2u);
  EXPECT_EQ(engine.bridge().count("createPrivateSession nine-key"), 4u);
  engine.engine->clear();
  EXPECT_EQ(lettersPressed(), 30u);
}

TEST(InitialsCandidates, AStepTheBridgeRefusesEndsOnlyThatStep) {
  {
    LaughingTail tail;
    tail.engine.bridge().refusedProbeInputs = {"44", "444"};
    tail.engine.type("44426");
    EXPECT_EQ(textsOf(tail.engine.engine->initialsCandidates()),
              (Texts{"哈哈好", "呵呵好", "嘿嘿好", "哈哈号", "呵呵号", "嘿嘿号", "哈哈哈按", "哈哈", "呵呵", "嘿嘿", "哈哈哈"}));
  }
  {
    LaughingTail tail;
    tail.engine.bridge().refusedProbeInputs = {"44426"};
    tail.engine.type("44426");
    EXPECT_TRUE(tail.engine.engine->initialsCandidates().empty());
    tail.engine.engine->clear();
    EXPECT_EQ(tail.engine.bridge().sessions.size(), 1u);
  }
  LaughingTail tail;
  tail.engine.type("44426");
  tail.engine.bridge().refuseSessions = true;
  EXPECT_TRUE(tail.engine.engine->initialsCandidates().empty());
  // The empty result stands for the revision.
  tail.engine.bridge().refuseSessions = false;
  EXPECT_TRUE(tail.engine.engine->initialsCandidates().empty());
}

TEST(InitialsCandidates, RepeatedTextsLeadForAllFoursInNineKeyModeOnly) {
  const Rows probe = {{"呼唤", "hu huan", 0}, {"嘿嘿", "hei hei", 1}, {"哈哈哈哈", "ha ha ha ha", 2}};
  {
    auto engine = nineKey();
    engine.bridge().initialsRows["4444"] = probe;
    engine.type("4444");
    EXPECT_EQ(textsOf(engine.engine->initialsCandidates()), (Texts{"哈哈哈哈", "嘿嘿", "呼唤"}));
  }
  auto engine = pinyin();
  engine.bridge().initialsRows["4444"] = probe;
  engine.type("hhhh");
  EXPECT_EQ(textsOf(engine.engine->initialsCandidates()), (Texts{"哈哈哈哈", "呼唤", "嘿嘿"}));
}

TEST(InitialsCandidates, JoiningStopsWhenTheRowsReach512) {
  auto engine = nineKey();
  auto& bridge = engine.bridge();
  // 32 heads of three keys, 64 of four and 64 of five; six words for each
  // rest: joined they would make 560 rows.
  for (int i = 0; i < 32; ++i) bridge.initialsRows["777776"].push_back({numbered("啪啪", i), "pa pa pa", i});
  for (int i = 0; i < 64; ++i) {
    bridge.initialsRows["7777"].push_back({numbered("啪啪啪", i), "pa pa pa pa", i});
    bridge.initialsRows["77777"].push_back({numbered("啪啪啪啪", i), "pa pa pa pa pa", i});
  }
  for (int i = 0; i < 6; ++i) {
    bridge.predictionRows["76"].push_back({numbered("", 100 + i), "so", i});
    bridge.predictionRows["6"].push_back({numbered("", 200 + i), "o", i});
    bridge.predictionRows["776"].push_back({numbered("", 300 + i), "pro", i});
  }
  engine.type("777776");
  const auto rows = engine.engine->initialsCandidates();
  EXPECT_EQ(rows.size(), 512u);
  const auto joinedToThreeKeys = std::count_if(rows.begin(), rows.end(), [](const InputCandidate& row) {
    return row.initialsInput == "777776" && row.comment.ends_with(" pro");
  });
  EXPECT_EQ(joinedToThreeKeys, 64);
}

TEST(InitialsMerge, InitialsOfTheWholeInputFollowTheLastProtectedRowOrTheThirdRow) {
  const Rows spelled = {{"还好", "hai hao", 0}, {"好", "hao", 1}};
  struct Case {
    const char* name;
    std::string digits;
    Rows probe;
    int pinnedAt;
    Texts expected;
  };
  const Case cases[] = {
      {"a pinned fifth row", "4426", spelled, 4, {"他0", "他1", "他2", "他3", "他4", "还好", "他5", "好"}},
      {"a pinned second row", "4426", spelled, 1, {"他0", "他1", "他2", "还好", "他3", "他4", "他5", "好"}},
      {"no protected row", "4426", spelled, -1, {"他0", "他1", "他2", "还好", "他3", "他4", "他5", "好"}},
      {"two fours: the repeated word first",
       "44",
       {{"呼唤", "hu huan", 0}, {"嘿嘿", "hei hei", 1}},
       -1,
       {"他0", "他1", "他2", "嘿嘿", "呼唤", "他3", "他4", "他5"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<std::string, std::string>> pins;
    if (c.pinnedAt >= 0) pins.emplace_back("ta", "他" + std::to_string(c.pinnedAt));
    auto engine = nineKey(pins);
    engine.bridge().initialsRows[c.digits] = c.probe;
    engine.type(c.digits, others(6));
    EXPECT_EQ(textsOf(engine.engine->candidateBatch(0, 36, false, 256)), c.expected);
  }
}

TEST(InitialsChoice, ARowIsCommittedFromAStagedSessionThatKeepsTheRestOfTheKeys) {
  struct Case {
    const char* name;
    std::string input;
    std::string prefix;
    std::int64_t start;
    std::string commit;
  };
  const Case cases[] = {
      {"nothing selected: from the start", "ss", "", -1, "是"},
      {"after a selected prefix", "ssss", "试试 ", 2, "试试是"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto engine = pinyin();
    auto& bridge = engine.bridge();
    bridge.initialsRows["77"] = {{"试试", "shi shi", 0}, {"是", "shi", 1}};
    bridge.onStage = [&](BridgeSession id, const std::string& letters, bool nineKey) {
      if (nineKey || letters != "shi") return false;
      bridge.session(id).batch = {{"是", "shi", 0}};
      return true;
    };
    bridge.onSelect = [&](BridgeSession id, std::int64_t index) {
      if (index != 0) return false;
      bridge.session(id).pendingCommit = "是";
      return true;
    };
    engine.type(c.input);
    engine.session().selectedPrefix = c.prefix;
    engine.session().unselectedStart = c.start;
    const auto rows = engine.engine->initialsCandidates();
    ASSERT_EQ(textsOf(rows), (Texts{"试试", "是"}));
    const auto composing = bridge.sessions.begin()->first;

    EXPECT_EQ(engine.engine->chooseCandidate(rows[1]), c.commit);
    ASSERT_EQ(bridge.activeSessionCount(), 1);
    EXPECT_NE(bridge.sessions.begin()->first, composing);
    EXPECT_EQ(engine.session().rawInput, "s");
    EXPECT_TRUE(engine.engine->choiceMemory().entries().empty());
  }
}

TEST(InitialsChoice, RowsThatNoLongerFitTheCompositionAreRefused) {
  struct Case {
    const char* name;
    std::function<void(SourceEngine&, InputCandidate&)> change;
  };
  const Case cases[] = {
      {"no unselected start in nine-key mode", [](SourceEngine& e, InputCandidate&) { e.session().unselectedStart = -1; }},
      {"initials the tail does not begin with",
       [](SourceEngine& e, InputCandidate&) { e.session().unselectedStart = 2; }},
      {"a row the source no longer makes", [](SourceEngine&, InputCandidate& row) { row.initialsInput = "44"; }},
      {"a rest the bridge reads as other input",
       [](SourceEngine& e, InputCandidate&) {
         e.bridge().onKey = [](BridgeSession, int, int) { return true; };
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto engine = nineKey();
    auto& bridge = engine.bridge();
    bridge.initialsRows["4426"] = {{"还好", "hai hao", 0}, {"好", "hao", 1}};
    bridge.onStage = [&](BridgeSession id, const std::string&, bool) {
      bridge.session(id).batch = {{"好", "hao", 0}};
      return true;
    };
    bridge.onSelect = [&](BridgeSession id, std::int64_t) {
      bridge.session(id).pendingCommit = "好";
      return true;
    };
    engine.type("4426");
    auto rows = engine.engine->initialsCandidates();
    ASSERT_EQ(textsOf(rows), (Texts{"还好", "好"}));
    auto row = rows[1];
    c.change(engine, row);
    const auto open = bridge.activeSessionCount();
    EXPECT_EQ(engine.engine->chooseCandidate(row), "");
    EXPECT_EQ(bridge.activeSessionCount(), open);
    EXPECT_EQ(engine.session().rawInput, "4426");
  }
}

}  // namespace
}  // namespace quillix
