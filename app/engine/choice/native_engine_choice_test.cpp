#include <gtest/gtest.h>

#include <functional>

#include "app/engine/native_engine.h"
#include "testing/scripted_composition.h"

namespace quillix {
namespace {

using testing::Composing;
using testing::ScriptedBridge;
using Entry = NineKeyChoiceMemory::Entry;

std::vector<Entry> byCode(std::vector<Entry> entries) {
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.code < b.code; });
  return entries;
}

TEST(CandidateChoice, RefusedRowsLeaveTheCompositionAndOnlyDisplayableOnesMarkTheGate) {
  struct Case {
    const char* name;
    std::function<void(Composing&, InputCandidate&)> change;
    std::uint64_t marks;
  };
  const Case cases[] = {
      {"a row of an earlier revision", [](Composing&, InputCandidate& row) { --*row.generation; }, 1},
      {"a text the display test refuses",
       [](Composing& c, InputCandidate&) { c.harness.bridge.refusedTexts.insert("你好"); }, 0},
      {"an initials row", [](Composing&, InputCandidate& row) { row.initialsInput = "nh"; }, 1},
      {"a repair row", [](Composing&, InputCandidate& row) { row.pinyinRepair = "nihao"; }, 1},
      {"a partial recovery row", [](Composing&, InputCandidate& row) { row.partialCode = "64"; }, 1},
      {"a mixed English row", [](Composing&, InputCandidate& row) { row.latinInput = "nihao"; }, 1},
      {"a supplementary row", [](Composing&, InputCandidate& row) { row.supplementaryTrigger = "nh"; }, 1},
      {"a personal row", [](Composing&, InputCandidate& row) { row.personalID = encoding::Uuid::random(); }, 1},
      {"a remembered path in pinyin mode", [](Composing&, InputCandidate& row) { row.preservedNinePath = true; }, 1},
      {"a prediction replacement with no prediction",
       [](Composing&, InputCandidate& row) { row.replacementInput = "64426"; }, 1},
      {"an assembly with no prediction", [](Composing&, InputCandidate& row) { row.assemblyID = 1; }, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Composing composing;
    composing.typeNihao();
    auto row = composing.row("你好", "ni hao", 0);
    row.sourceInput = "nihao";
    c.change(composing, row);
    const auto before = composing.engine->learningCheckpointGate().mutation;
    EXPECT_EQ(composing.engine->chooseCandidate(row), "");
    EXPECT_EQ(composing.engine->learningCheckpointGate().mutation - before, c.marks);
    EXPECT_EQ(composing.session().rawInput, "nihao");
    EXPECT_EQ(composing.harness.bridge.count("selectCandidateAbsolute 0"), 0u);
    EXPECT_EQ(composing.harness.bridge.count("replacePendingInput nihao 64426"), 0u);
    EXPECT_TRUE(composing.remembered().empty());
  }
}

TEST(CandidateChoice, ANotUsableEngineChoosesNothing) {
  Composing composing;
  composing.typeNihao();
  const auto row = composing.row("你好", "ni hao", 0);
  composing.engine->finish();
  EXPECT_EQ(composing.engine->chooseCandidate(row), "");
  EXPECT_EQ(composing.engine->chooseAbsolute(0, false), "");
}

TEST(CandidateChoice, ABridgeRowThatCompletesTheInputCommitsAndIsRememberedUnderTheTypedKeys) {
  Composing composing;
  composing.typeNihao();
  EXPECT_EQ(composing.engine->chooseCandidate(composing.row("你好", "ni hao", 0)), "你好");
  EXPECT_EQ(composing.remembered(), (std::vector<Entry>{{"64426", "nihao", "你好", "", 1}}));
  EXPECT_EQ(composing.engine->ownContext(), "你好");
  EXPECT_EQ(composing.engine->preedit(), "");
}

TEST(CandidateChoice, ABridgeRowAfterASelectedPrefixIsRememberedUnderTheUnselectedKeysOnly) {
  struct Case {
    const char* name;
    std::int64_t start;
    std::vector<Entry> remembered;
  };
  const Case cases[] = {
      {"the unselected start within the input", 2, {{"426", "hao", "好", "你", 1}}},
      {"no unselected start", -1, {}},
      {"a start beyond 128", 129, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Composing composing;
    composing.typeNihao();
    auto& session = composing.session();
    session.selectedPrefix = "你";
    session.unselectedStart = 2;
    session.batch = {{"好", "hao", 0}};
    composing.harness.bridge.onSelect = [&](BridgeSession id, std::int64_t) {
      auto& s = composing.harness.bridge.session(id);
      s.pendingCommit = "你好";
      composing.harness.bridge.clear(id);
      return true;
    };
    session.unselectedStart = c.start;
    EXPECT_EQ(composing.engine->chooseCandidate(composing.row("好", "hao", 0)), "你好");
    EXPECT_EQ(composing.remembered(), c.remembered);
  }
}

TEST(CandidateChoice, ABridgeRowThatOnlySelectsAFrontPartCommitsAndRemembersNothing) {
  Composing composing;
  composing.typeNihao();
  EXPECT_EQ(composing.engine->chooseCandidate(composing.row("你", "ni", 2)), "");
  EXPECT_EQ(composing.session().selectedPrefix, "你");
  EXPECT_TRUE(composing.remembered().empty());
  EXPECT_EQ(composing.engine->ownContext(), "");
}

TEST(CandidateChoice, ChoosingByAbsoluteIndexRefusesANegativeIndexAndCanTrackTheRowAsExplicit) {
  Composing composing;
  composing.typeNihao();
  EXPECT_EQ(composing.engine->chooseAbsolute(-1, true), "");
  EXPECT_EQ(composing.engine->chooseAbsolute(7, true), "");
  EXPECT_TRUE(composing.engine->pendingRelearnIntents().empty());
  EXPECT_EQ(composing.engine->chooseAbsolute(1, true), "拟好");
  EXPECT_EQ(composing.engine->pendingRelearnIntents().count(LearningEntry::idOf("ni hao", "拟好")), 1u);
  // The choice operation itself leaves the explicit bookkeeping to its last step.
  EXPECT_TRUE(composing.remembered().empty());
}

// A nine-key engine whose bridge remembers the path 你好 (ni hao) for what
// was typed.
struct RememberedPath : Composing {
  std::vector<ScriptedBridge::RememberedPath> asked;
  bool prefixSelected = true;

  explicit RememberedPath(const std::string& typed) : Composing(true) {
    type(typed, {{"你好", "ni hao", 0}});
    harness.bridge.onCommitPreferred = [this](BridgeSession id, const ScriptedBridge::RememberedPath& path) {
      asked.push_back(path);
      harness.bridge.clear(id);
      return path.selectedPrefix + path.text;
    };
    harness.bridge.onSelectPreferredPrefix = [this](BridgeSession id, const ScriptedBridge::RememberedPath& path) {
      asked.push_back(path);
      if (prefixSelected) harness.bridge.session(id).selectedPrefix = path.text;
      return prefixSelected;
    };
  }
  InputCandidate pathRow(const std::string& text, const std::string& reading, bool wholePath) {
    auto made = row(text, reading, wholePath ? candidate_band::preservedNinePath : candidate_band::preservedNinePrefix);
    made.sourceInput = session().rawInput;
    (wholePath ? made.preservedNinePath : made.preservedNinePrefix) = true;
    return made;
  }
};

TEST(CandidateChoice, TheRememberedPathCommitsAndCountsAMappedPathAsACorrection) {
  struct Case {
    const char* name;
    const char* typed;
    std::vector<Entry> remembered;
  };
  const Case cases[] = {
      {"the path spells the keys", "64426", {{"64426", "nihao", "你好", "", 1}}},
      {"the path corrects the keys", "64436", {{"64426", "nihao", "你好", "", 2}, {"64436", "nihao", "你好", "", 2}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RememberedPath path(c.typed);
    EXPECT_EQ(path.engine->chooseCandidate(path.pathRow("你好", "ni hao", true)), "你好");
    ASSERT_EQ(path.asked.size(), 1u);
    EXPECT_EQ(path.asked.front().rawInput, c.typed);
    EXPECT_EQ(byCode(path.remembered()), c.remembered);
  }
}

TEST(CandidateChoice, TheRememberedPathsFrontPartNeverCommitsAndTheWholePathNeedsItsSource) {
  for (const bool selected : {true, false}) {
    SCOPED_TRACE(selected ? "selected" : "refused");
    RememberedPath path("64426");
    path.prefixSelected = selected;
    EXPECT_EQ(path.engine->chooseCandidate(path.pathRow("你", "ni", false)), "");
    EXPECT_EQ(path.asked.size(), 1u);
    EXPECT_EQ(path.session().selectedPrefix, selected ? "你" : "");
    EXPECT_TRUE(path.remembered().empty());
  }
  RememberedPath path("64426");
  auto stale = path.pathRow("你好", "ni hao", true);
  stale.sourceInput = "6442";
  EXPECT_EQ(path.engine->chooseCandidate(stale), "");
  EXPECT_TRUE(path.asked.empty());
}

// A nine-key composition whose sentence prediction a test fills in.
struct Predicting : Composing {
  explicit Predicting(const std::string& typed) : Composing(true) {
    type(typed, {{"你好", "ni hao", 0}});
    session().predictionStart = 0;
    // Digits are never spelled out here: any known row commits.
    harness.bridge.onSelect = [this](BridgeSession id, std::int64_t index) {
      auto& s = harness.bridge.session(id);
      const auto found = std::find_if(s.batch.begin(), s.batch.end(), [&](const auto& row) { return row.index == index; });
      if (found == s.batch.end()) return false;
      s.pendingCommit = found->text;
      return true;
    };
  }
  void complete() {
    auto& prediction = engine->predictionForTesting();
    prediction.predictionComplete = true;
    prediction.predictionRevision = engine->revision();
  }
  // 你好 predicted for what was typed as the digits it spells.
  InputCandidate replacementRow() {
    auto made = row("你好", "ni hao", 90);
    made.sourceInput = session().rawInput;
    made.replacementInput = "64426";
    return made;
  }
};

TEST(CandidateChoice, APredictionReplacementSwapsTheDigitsAndChoosesItsRowAsACorrection) {
  Predicting predicting("64436");
  predicting.harness.bridge.onReplacePending = [&](BridgeSession id, const std::string& expected,
                                                   const std::string& replacement) {
    auto& s = predicting.harness.bridge.session(id);
    if (s.rawInput != expected) return false;
    s.rawInput = replacement;
    s.batch = replacement == "64426" ? std::vector<ScriptedBridge::Row>{{"拟好", "ni hao", 0}, {"你好", "ni hao", 1}}
                                     : std::vector<ScriptedBridge::Row>{};
    return true;
  };
  predicting.complete();
  const auto row = predicting.replacementRow();
  EXPECT_EQ(predicting.engine->chooseCandidate(row), "你好");
  EXPECT_EQ(predicting.harness.bridge.count("selectCandidateAbsolute 1"), 1u);
  EXPECT_EQ(byCode(predicting.remembered()), (std::vector<Entry>{{"64426", "nihao", "你好", "", 2}, {"64436", "nihao", "你好", "", 2}}));
}

TEST(CandidateChoice, APredictionReplacementWithoutItsRowPutsTheTypedDigitsBack) {
  Predicting predicting("64436");
  std::vector<std::string> inputs;
  predicting.harness.bridge.onReplacePending = [&](BridgeSession id, const std::string&,
                                                   const std::string& replacement) {
    predicting.harness.bridge.session(id).rawInput = replacement;
    predicting.harness.bridge.session(id).batch = {{"泥好", "ni hao", 0}};
    inputs.push_back(replacement);
    return true;
  };
  predicting.complete();
  const auto row = predicting.replacementRow();
  EXPECT_EQ(predicting.engine->chooseCandidate(row), "");
  EXPECT_EQ(inputs, (std::vector<std::string>{"64426", "64436"}));
  EXPECT_EQ(predicting.session().rawInput, "64436");
  EXPECT_TRUE(predicting.remembered().empty());
}

// A prediction row assembled from a plan: staging "ni'hao" in a temporary
// nine-key session gives 你好 there.
struct Assembling : Predicting {
  Assembling() : Predicting("64426") {
    harness.bridge.onStage = [this](BridgeSession id, const std::string& letters, bool nine) {
      if (!nine || letters != "ni'hao") return false;
      harness.bridge.session(id).batch = {{"你", "ni", 0}, {"你好", "ni hao", 1}};
      return true;
    };
    harness.bridge.onSelect = [this](BridgeSession id, std::int64_t index) {
      if (index != 1) return false;
      harness.bridge.session(id).pendingCommit = "你好";
      return true;
    };
    complete();
    auto& prediction = engine->predictionForTesting();
    prediction.assemblyPlans[7] = AssemblyPlan{"64426", "你好", {"ni", "hao"}};
    prediction.predictionHead = {assembled()};
  }
  InputCandidate assembled() {
    auto made = row("你好", "ni hao", -7);
    made.sourceInput = "64426";
    made.replacementInput = "64426";
    made.assemblyID = 7;
    return made;
  }
};

TEST(CandidateChoice, AnAssemblyCommitsThePlanFromAStagedSessionThatTheEngineAdopts) {
  Assembling assembling;
  const auto before = assembling.harness.bridge.sessions.begin()->first;
  EXPECT_EQ(assembling.engine->chooseCandidate(assembling.assembled()), "你好");
  ASSERT_EQ(assembling.harness.bridge.sessions.size(), 1u);
  EXPECT_NE(assembling.harness.bridge.sessions.begin()->first, before);
  EXPECT_EQ(assembling.remembered(), (std::vector<Entry>{{"64426", "nihao", "你好", "", 2}}));
  EXPECT_EQ(assembling.engine->ownContext(), "你好");
}

TEST(CandidateChoice, AnAssemblyThatDoesNotMatchItsPlanIsRefusedBeforeAnythingIsStaged) {
  struct Case {
    const char* name;
    std::function<void(Assembling&, InputCandidate&)> change;
  };
  const Case cases[] = {
      {"no plan under its id", [](Assembling&, InputCandidate& row) { row.assemblyID = 8; }},
      {"another text", [](Assembling& a, InputCandidate&) { a.engine->predictionForTesting().assemblyPlans[7].text = "拟好"; }},
      {"another input", [](Assembling&, InputCandidate& row) { row.replacementInput = "64427"; }},
      {"other readings", [](Assembling&, InputCandidate& row) { row.comment = "ni hao ma"; }},
      {"not in the prediction head", [](Assembling& a, InputCandidate&) { a.engine->predictionForTesting().predictionHead.clear(); }},
      {"a prediction of another revision",
       [](Assembling& a, InputCandidate&) { --a.engine->predictionForTesting().predictionRevision; }},
      {"prediction suspended", [](Assembling& a, InputCandidate&) { a.engine->predictionForTesting().predictionSuspended = true; }},
      {"keys the reading does not spell", [](Assembling& a, InputCandidate& row) {
         a.session().rawInput = "22222";
         row.sourceInput = "22222";
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Assembling assembling;
    auto row = assembling.assembled();
    c.change(assembling, row);
    EXPECT_EQ(assembling.engine->chooseCandidate(row), "");
    EXPECT_EQ(assembling.harness.bridge.count("stageNineInput ni'hao"), 0u);
    EXPECT_EQ(assembling.harness.bridge.sessions.size(), 1u);
  }
}

TEST(CandidateChoice, StagingAnAssemblyChoosesTheLongestPiecesAndDestroysAFailedSession) {
  struct Case {
    const char* name;
    std::vector<std::vector<ScriptedBridge::Row>> pages;
    bool staged;
    std::vector<std::int64_t> selected;
  };
  const Case cases[] = {
      {"the whole text at once", {{{"你", "ni", 0}, {"你好", "ni hao", 1}}}, true, {1}},
      {"one character after another", {{{"拟", "ni", 0}, {"你", "ni", 1}}, {{"好", "hao", 5}}}, true, {1, 5}},
      {"a piece of other readings", {{{"你", "nin", 0}}}, false, {}},
      {"nothing left to choose", {{{"你", "ni", 0}}, {}}, false, {0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Composing composing;
    std::size_t pass = 0;
    std::vector<std::int64_t> selected;
    composing.harness.bridge.onStage = [&](BridgeSession id, const std::string& letters, bool nine) {
      if (nine || letters != "ni'hao") return false;
      composing.harness.bridge.session(id).batch = c.pages[0];
      return true;
    };
    composing.harness.bridge.onSelect = [&](BridgeSession id, std::int64_t index) {
      selected.push_back(index);
      auto& s = composing.harness.bridge.session(id);
      const auto& chosen = *std::find_if(s.batch.begin(), s.batch.end(), [&](const auto& r) { return r.index == index; });
      s.selectedPrefix += chosen.text;
      if (++pass < c.pages.size()) {
        s.batch = c.pages[pass];
      } else if (s.selectedPrefix == "你好") {
        s.pendingCommit = s.selectedPrefix;
      }
      return true;
    };
    const auto staged = composing.engine->stageAssembly({"", "你好", {"ni", "hao"}}, false);
    EXPECT_EQ(staged.has_value(), c.staged);
    EXPECT_EQ(selected, c.selected);
    EXPECT_EQ(composing.harness.bridge.sessions.size(), c.staged ? 2u : 1u);
    if (staged) composing.harness.bridge.destroySession(*staged);
  }
}

TEST(CandidateChoice, PredictionIsEligibleOnlyForShortNineKeyDigitsAfterItsStart) {
  struct Case {
    const char* name;
    std::string raw;
    std::int64_t start;
    bool eligible;
  };
  const Case cases[] = {
      {"digits from the start", "64426", 0, true},
      {"letters before the digits", "ni'426", 3, true},
      {"no prediction start", "64426", -1, false},
      {"a letter after the start", "6442a", 0, false},
      {"96 digits", std::string(96, '6'), 0, true},
      {"97 digits", std::string(97, '6'), 0, false},
      {"129 characters", std::string(129, '6'), 125, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Composing composing(true);
    composing.session().rawInput = c.raw;
    composing.session().predictionStart = c.start;
    EXPECT_EQ(composing.engine->predictionEligible(), c.eligible);
  }
  Composing pinyin;
  pinyin.session().rawInput = "64426";
  pinyin.session().predictionStart = 0;
  EXPECT_FALSE(pinyin.engine->predictionEligible());
}

}  // namespace
}  // namespace quillix
