#include <gtest/gtest.h>

#include <map>

#include "app/engine/native_engine.h"
#include "kit/learning/capacity/learning_capacity_profile.h"
#include "kit/learning/checkpoint/rime_learning_checkpoint.h"
#include "nine_lexicon_writer.h"
#include "testing/candidate_texts.h"
#include "testing/engine_harness.h"
#include "testing/files_on_disk.h"

namespace quillix {
namespace {

using testing::EngineHarness;
using testing::textsOf;
using testing::ScriptedBridge;
using Pins = std::vector<std::pair<std::string, std::string>>;

std::vector<std::int64_t> indicesOf(const std::vector<InputCandidate>& candidates) {
  std::vector<std::int64_t> indices;
  for (const auto& c : candidates) indices.push_back(c.index);
  return indices;
}

// A nine-key engine on the scripted bridge, its pins given before it starts
// and its data files placed beside the shared folder.
struct NineKeyed {
  EngineHarness harness;
  std::shared_ptr<NativeEngine> engine;

  explicit NineKeyed(Pins pins = {},
                     const std::map<std::string, std::uint64_t>& prior = {},
                     std::vector<semantic::NineLexiconRecord> lexicon = {}) {
    if (!pins.empty()) {
      RimeLearningCheckpoint checkpoint(LearningCapacityProfiles::expanded10000());
      for (const auto& [reading, text] : pins) checkpoint.setPinned(reading, text, true, "device");
      harness.coordinations.journal.emplace(checkpoint);
    }
    if (!prior.empty()) {
      std::string list;
      for (const auto& [text, frequency] : prior) list += text + "\t" + std::to_string(frequency) + "\n";
      testing::placeFile(harness.shared / "essay.txt", list);
    }
    if (!lexicon.empty()) {
      const auto folder = harness.shared.parent_path() / "semantic";
      std::filesystem::create_directories(folder);
      semantic::writeFile(folder / "nine-lexicon.bin", semantic::nineLexiconBytes(std::move(lexicon)));
    }
    engine = harness.make();
    engine->setNineKeyInputForTesting(true);
  }
  void type(const std::string& digits) {
    for (char key : digits) engine->key(key, 0);
    session().unselectedStart = 0;
  }
  ScriptedBridge::Session& session() { return harness.onlySession(); }
};

std::vector<ScriptedBridge::Row> otherRows(int count) {
  std::vector<ScriptedBridge::Row> made;
  for (int i = 0; i < count; ++i) made.push_back({"他" + std::to_string(i), "ta", i});
  return made;
}

TEST(NinePathLayer, TheRememberedPathAndItsFirstCharacterLeadBehindPinnedRowsOnly) {
  NineKeyed nine(Pins{{"ni hao", "拟好"}});
  nine.type("64426");
  auto& session = nine.session();
  session.batch = otherRows(100);
  session.batch[3] = {"你好", "ni hao", 3};
  session.batch[10] = {"拟好", "ni hao", 10};
  session.ninePreferredReading = "ni hao";
  session.ninePreferredText = "你好";
  nine.harness.bridge.pathPriority = [](const std::string& reading) {
    return reading == "ni hao" ? 0 : reading == "ni" ? 1 : 2;
  };

  const auto shown = nine.engine->candidateBatch(0, 80, false, 256);
  ASSERT_EQ(shown.size(), 80u);
  const std::vector<std::int64_t> front{10, candidate_band::preservedNinePath, candidate_band::preservedNinePrefix, 0,
                                        1, 2, 4};
  const auto indices = indicesOf(shown);
  EXPECT_EQ(std::vector<std::int64_t>(indices.begin(), indices.begin() + 7), front);
  EXPECT_EQ(shown[1].text, "你好");
  EXPECT_TRUE(shown[1].preservedNinePath);
  EXPECT_EQ(shown[2].text, "你");
  EXPECT_EQ(shown[2].comment, "ni");
  EXPECT_TRUE(shown[2].preservedNinePrefix);
  EXPECT_EQ(shown[2].sourceInput, "64426");
  // The base row of the path's text and reading is not shown again.
  const auto texts = textsOf(shown);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "你好"), 1);
  // The head holds 65 rows; the next is the ordering layer's row 64.
  EXPECT_EQ(shown[64].index, 63);
  EXPECT_EQ(shown[65].index, 64);
  EXPECT_EQ(shown[79].index, 78);
}

TEST(NinePathLayer, APathOfOneSyllableGivesOnlyThePathRow) {
  NineKeyed nine;
  nine.type("64");
  nine.session().batch = otherRows(5);
  nine.session().ninePreferredReading = "ni";
  nine.session().ninePreferredText = "你";
  const auto shown = nine.engine->candidateBatch(0, 36, false, 256);
  EXPECT_EQ(indicesOf(shown), (std::vector<std::int64_t>{candidate_band::preservedNinePath, 0, 1, 2, 3, 4}));
}

TEST(NinePathLayer, WithoutAPreferredTextOrOutsideNineKeyModeNoPathRowsAreMade) {
  NineKeyed nine;
  nine.type("64");
  nine.session().batch = otherRows(3);
  nine.session().ninePreferredReading = "ni";
  EXPECT_EQ(indicesOf(nine.engine->candidateBatch(0, 36, false, 256)), (std::vector<std::int64_t>{0, 1, 2}));
  nine.session().ninePreferredText = "你";
  nine.engine->setNineKeyInputForTesting(false);
  EXPECT_EQ(indicesOf(nine.engine->candidateBatch(0, 36, false, 256)), (std::vector<std::int64_t>{0, 1, 2}));
}

TEST(NinePathLayer, TheFirstRowShownAtOffsetZeroIsRememberedAsTheVisiblePath) {
  NineKeyed nine;
  nine.type("64");
  nine.session().batch = otherRows(100);
  nine.session().selectedPrefix = "";
  ASSERT_FALSE(nine.engine->candidateBatch(0, 36, false, 256).empty());
  ASSERT_EQ(nine.session().rememberedPaths.size(), 1u);
  const auto& remembered = nine.session().rememberedPaths[0];
  EXPECT_EQ(remembered.rawInput, "64");
  EXPECT_EQ(remembered.text, "他0");
  EXPECT_EQ(remembered.reading, "ta");
  EXPECT_FALSE(remembered.mappedCode);
  nine.engine->candidateBatch(36, 36, false, 256);
  EXPECT_EQ(nine.session().rememberedPaths.size(), 1u);

  // Pinyin input remembers no path.
  nine.engine->setNineKeyInputForTesting(false);
  nine.engine->candidateBatch(0, 36, false, 256);
  EXPECT_EQ(nine.session().rememberedPaths.size(), 1u);
}

TEST(NinePathLayer, ARowIsRememberedOnlyForItsOwnRevisionAndInputWithTheCodeItMapsTo) {
  struct Case {
    const char* name;
    std::function<void(InputCandidate&, std::int64_t revision)> make;
    bool remembered;
    std::optional<std::string> mapped;
  };
  const Case cases[] = {
      {"a row of this revision", [](InputCandidate& c, std::int64_t r) { c.generation = r; }, true, std::nullopt},
      {"a row of another revision", [](InputCandidate& c, std::int64_t r) { c.generation = r - 1; }, false,
       std::nullopt},
      {"a row without a revision", [](InputCandidate&, std::int64_t) {}, false, std::nullopt},
      {"a row of another input",
       [](InputCandidate& c, std::int64_t r) {
         c.generation = r;
         c.sourceInput = "644";
       },
       false, std::nullopt},
      {"a replacement row",
       [](InputCandidate& c, std::int64_t r) {
         c.generation = r;
         c.sourceInput = "64426";
         c.replacementInput = "nihao";
       },
       true, "64426"},
      {"an abbreviation of the whole input",
       [](InputCandidate& c, std::int64_t r) {
         c.generation = r;
         c.sourceInput = "64426";
         c.initialsInput = "64426";
       },
       true, "64426"},
      {"an abbreviation of other input",
       [](InputCandidate& c, std::int64_t r) {
         c.generation = r;
         c.sourceInput = "64426";
         c.initialsInput = "644";
       },
       true, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NineKeyed nine;
    nine.type("64426");
    InputCandidate row("你好", "ni hao", 0);
    c.make(row, nine.engine->revision());
    EXPECT_EQ(nine.engine->rememberPublishedNineCandidate(row), c.remembered);
    ASSERT_EQ(nine.session().rememberedPaths.size(), c.remembered ? 1u : 0u);
    if (c.remembered) {
      EXPECT_EQ(nine.session().rememberedPaths[0].mappedCode, c.mapped);
    }
  }
}

// Typed 744 before a top row of prior 100: five codes continue it, probed
// in the lexicon's order of frequency. A kept reading spends the typed digits
// on every syllable (sh|i... for "shi hou").
const std::map<std::string, std::uint64_t> completionPrior{
    {"是", 100}, {"实话", 9000}, {"是个", 5000}, {"时候", 9000}, {"事关", 7000}, {"时害", 2999}};
const std::vector<semantic::NineLexiconRecord> completionCodes{
    {"744468", 900}, {"744482", 800}, {"7444826", 700}, {"74443", 600}, {"744424", 500}};

struct Completing : NineKeyed {
  explicit Completing(Pins pins = {}) : NineKeyed(std::move(pins), completionPrior, completionCodes) {
    auto& bridge = harness.bridge;
    bridge.predictionRows["744468"] = {{"时候", "shi hou", 0}};
    // One character, a rare word and a reading of other digits go.
    bridge.predictionRows["744482"] = {
        {"是", "shi", 0}, {"实化", "shi hua", 1}, {"实话", "shi hua", 2}, {"时候", "shi hou", 3}};
    bridge.predictionRows["7444826"] = {{"事关", "shi guan", 0}};
    // The same text through a second code, and a fourth word.
    bridge.predictionRows["74443"] = {{"时候", "shi ge", 0}, {"是个", "shi ge", 1}};
    bridge.predictionRows["744424"] = {{"时害", "shi hai", 0}};
  }
  void typeShi() {
    type("744");
    session().batch = {{"是", "shi", 0}, {"使", "shi", 1}};
  }
};

TEST(NinePrefixCompletions, CommonWordsThatContinueTheDigitsComeInProbeOrderAtMostThree) {
  Completing nine;
  nine.typeShi();
  const auto sessions = nine.harness.bridge.activeSessionCount();
  const auto completions = nine.engine->ninePrefixCompletions();
  EXPECT_EQ(textsOf(completions), (std::vector<std::string>{"时候", "实话", "事关"}));
  EXPECT_EQ(indicesOf(completions), (std::vector<std::int64_t>{-68000, -68001, -68002}));
  for (const auto& row : completions) {
    EXPECT_TRUE(row.prefixCompletion);
    EXPECT_EQ(row.initialsInput, "744");
    EXPECT_EQ(row.sourceInput, "744");
    EXPECT_EQ(row.generation, nine.engine->revision());
  }
  // One private session reads every code and stays while the composition does.
  EXPECT_EQ(nine.harness.bridge.activeSessionCount(), sessions + 1);
  EXPECT_EQ(nine.harness.bridge.count("createPrivateSession nine-key"), 1u);

  // They follow the protected head and lead the page.
  EXPECT_EQ(textsOf(nine.engine->candidateBatch(0, 36, false, 256)),
            (std::vector<std::string>{"时候", "实话", "事关", "是", "使"}));
  // Served from the cache for this revision.
  const auto probes = nine.harness.bridge.count("createPrivateSession nine-key");
  nine.engine->ninePrefixCompletions();
  EXPECT_EQ(nine.harness.bridge.count("createPrivateSession nine-key"), probes);
}

TEST(NinePrefixCompletions, ChoosingOneCommitsItFromAStagedSessionAndRemembersNoChoice) {
  Completing nine;
  nine.typeShi();
  const auto completions = nine.engine->ninePrefixCompletions();
  ASSERT_FALSE(completions.empty());
  ASSERT_EQ(completions.front().text, "时候");
  auto& bridge = nine.harness.bridge;
  bridge.onStage = [&](BridgeSession id, const std::string& letters, bool nineKey) {
    if (!nineKey || letters != "shi'hou") return false;
    bridge.session(id).batch = {{"时候", "shi hou", 0}};
    return true;
  };
  bridge.onSelect = [&](BridgeSession id, std::int64_t index) {
    if (index != 0) return false;
    bridge.session(id).pendingCommit = "时候";
    return true;
  };

  auto elsewhere = completions.front();
  elsewhere.initialsInput = "745";
  EXPECT_EQ(nine.engine->chooseCandidate(elsewhere), "");
  EXPECT_EQ(bridge.count("stageNineInput shi'hou"), 0u);

  const auto composing = bridge.sessions.begin()->first;
  EXPECT_EQ(nine.engine->chooseCandidate(completions.front()), "时候");
  ASSERT_EQ(bridge.sessions.size(), 1u);
  EXPECT_NE(bridge.sessions.begin()->first, composing);
  EXPECT_TRUE(nine.engine->choiceMemory().entries().empty());
  EXPECT_EQ(nine.engine->ownContext(), "时候");
}

TEST(NinePrefixCompletions, NoneWhereTheInputOrTheTopRowRulesThemOut) {
  struct Case {
    const char* name;
    Pins pins;
    std::function<void(Completing&)> arrange;
  };
  const Case cases[] = {
      {"two keys", {}, [](Completing& n) { n.type("74"), n.session().batch = {{"是", "shi", 0}}; }},
      {"thirteen keys", {}, [](Completing& n) { n.type("7447447447447"), n.session().batch = {{"是", "shi", 0}}; }},
      {"a caret inside the input", {}, [](Completing& n) { n.typeShi(), n.session().caret = 1; }},
      {"a common top row", {}, [](Completing& n) { n.type("744"), n.session().batch = {{"事关", "shi guan", 0}}; }},
      {"a pinned top row", {{"shi", "是"}}, [](Completing& n) { n.typeShi(); }},
      {"no top row", {}, [](Completing& n) { n.type("744"); }},
      {"a probe that refuses its modes",
       {},
       [](Completing& n) { n.typeShi(), n.harness.bridge.refuseModeSwitches = true; }},
      {"a probe that refuses every input",
       {},
       [](Completing& n) {
         n.typeShi();
         for (const auto& record : completionCodes) n.harness.bridge.refusedPredictionInputs.insert(record.code);
       }},
      {"pinyin input", {}, [](Completing& n) { n.typeShi(), n.engine->setNineKeyInputForTesting(false); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Completing nine(c.pins);
    c.arrange(nine);
    const auto sessions = nine.harness.bridge.activeSessionCount();
    EXPECT_TRUE(nine.engine->ninePrefixCompletions().empty());
    nine.engine->clear();
    EXPECT_LE(nine.harness.bridge.activeSessionCount(), sessions);
  }
}

TEST(NinePrefixCompletions, ADeferredReadMakesThemBeComputedAgain) {
  Completing nine;
  nine.typeShi();
  nine.session().batch = {};
  for (int i = 0; i < 100; ++i) nine.session().batch.push_back({"是" + std::to_string(i), "shi", i});
  ASSERT_EQ(nine.engine->ninePrefixCompletions().size(), 3u);
  nine.engine->candidateBatch(0, 36, true, 30);
  ASSERT_TRUE(nine.engine->candidateBatchWasDeferred());
  // Built again, they see the common top row that now rules them out.
  nine.session().batch = {{"事关", "shi guan", 0}};
  EXPECT_TRUE(nine.engine->ninePrefixCompletions().empty());
}

TEST(NinePrefixCompletions, WithoutTheirDataFilesThereAreNone) {
  {
    NineKeyed withoutPrior({}, {}, completionCodes);
    withoutPrior.type("744");
    withoutPrior.session().batch = {{"是", "shi", 0}};
    EXPECT_FALSE(withoutPrior.engine->commonWords());
    EXPECT_TRUE(withoutPrior.engine->ninePrefixCompletions().empty());
  }
  NineKeyed withoutLexicon({}, completionPrior, {});
  withoutLexicon.type("744");
  withoutLexicon.session().batch = {{"是", "shi", 0}};
  EXPECT_TRUE(withoutLexicon.engine->commonWords());
  EXPECT_FALSE(withoutLexicon.engine->nineLexicon());
  EXPECT_TRUE(withoutLexicon.engine->ninePrefixCompletions().empty());
}

TEST(NativeEngineReadings, FullSpellingWithoutASyllableListNeedsAVowelOrAWholeNasal) {
  EngineHarness harness;
  auto engine = harness.make();
  ASSERT_TRUE(engine->completeSyllables().empty());
  const struct {
    const char* reading;
    bool full;
  } cases[] = {{"ng", true}, {"m", true}, {"n", true}, {"hm", false}, {"zh", false}, {"ni hao", true},
               {"ni h", false}, {"", false}, {"'", false}, {"lv", true}};
  for (const auto& c : cases) EXPECT_EQ(engine->fullySpelled(c.reading), c.full) << c.reading;
}

TEST(NativeEngineReadings, ACandidatesReadingIsItsPlainPinyinInCanonicalSyllables) {
  const struct {
    const char* comment;
    std::optional<std::string> reading;
  } cases[] = {
      {"ni hao", "ni hao"},  {" Ni'Hao\t", "ni hao"}, {"", std::nullopt}, {" \t", std::nullopt},
      {"ni3 hao", std::nullopt}, {"nǐ", std::nullopt}, {"''", ""},          {"xi'an", "xi an"},
  };
  for (const auto& c : cases) {
    InputCandidate row("字", c.comment, 0);
    EXPECT_EQ(NativeEngine::candidateReading(row), c.reading) << c.comment;
  }
}

}  // namespace
}  // namespace quillix
