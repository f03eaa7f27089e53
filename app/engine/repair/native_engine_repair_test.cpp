#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/engine/native_engine.h"
#include "testing/candidate_texts.h"
#include "testing/scripted_composition.h"

namespace quillix {
namespace {

using testing::Composing;
using testing::EngineHarness;
using testing::ScriptedBridge;
using Rows = std::vector<ScriptedBridge::Row>;

// The bundle's syllables, so that the engine's corrector and its test of
// fully spelled readings are the real ones.
void installSyllables(EngineHarness& harness) {
  const auto semantic = harness.shared.parent_path() / "semantic";
  std::filesystem::create_directories(semantic);
  std::filesystem::copy_file(std::filesystem::path(QUILLIX_RESOURCES_DIR) / "semantic" / "pinyin-syllables.txt",
                             semantic / "pinyin-syllables.txt");
}

// An engine on the scripted bridge whose temporary sessions stage a
// spelling as its probe rows, so that repair rows can be chosen.
struct Repairing : Composing {
  explicit Repairing(bool nineKey = false) : Composing(nineKey, installSyllables) {
    harness.bridge.onStage = [this](BridgeSession id, const std::string& input, bool) {
      const auto rows = harness.bridge.pinyinProbeRows.find(input);
      if (rows == harness.bridge.pinyinProbeRows.end()) return false;
      auto& staged = harness.bridge.session(id);
      staged.rawInput = input;
      staged.unselectedStart = 0;
      staged.batch = rows->second;
      return true;
    };
  }
  std::vector<InputCandidate> shown() { return engine->candidateBatch(0, 36, false, 256); }
  std::size_t sessionsCreated() const { return harness.bridge.count("createSession"); }
  std::size_t probes() const {
    return static_cast<std::size_t>(std::count_if(harness.bridge.calls.begin(), harness.bridge.calls.end(),
                                                  [](const std::string& call) { return call.starts_with("setPinyinProbeInput "); }));
  }
};

const InputCandidate* withText(const std::vector<InputCandidate>& rows, const std::string& text) {
  const auto found = std::find_if(rows.begin(), rows.end(), [&](const InputCandidate& row) { return row.text == text; });
  return found == rows.end() ? nullptr : &*found;
}

TEST(PinyinRepair, MistypedLettersOfferTheRowsOfTheirRepairedSpellingInOnePrivateSession) {
  Repairing repairing;
  repairing.harness.bridge.pinyinProbeRows["zhongguo"] = {
      {"中国", "zhong guo", 0}, {"种果", "zhong'guo", 1}, {"中", "zhong", 2}, {"", "zhong guo", 3}};
  repairing.type("zhognguo", {{"找", "zhao", 0}});
  const auto before = repairing.sessionsCreated();
  const auto rows = repairing.shown();
  EXPECT_EQ(testing::textsOf(rows), (std::vector<std::string>{"中国", "种果", "找"}));
  const auto& repaired = rows.front();
  EXPECT_EQ(repaired.pinyinRepair, "zhongguo");
  EXPECT_EQ(repaired.comment, "zhong guo");
  EXPECT_EQ(repaired.index, candidate_band::pinyinRepair);
  EXPECT_EQ(rows[1].index, candidate_band::pinyinRepair - 1);
  EXPECT_EQ(repaired.sourceInput, "zhognguo");
  EXPECT_EQ(repaired.generation, repairing.engine->revision());
  EXPECT_FALSE(repaired.pinyinRemainder);
  // One probe session for every proposal, private, in pinyin, not ASCII,
  // kept while the composition lasts.
  EXPECT_EQ(repairing.sessionsCreated() - before, 1u);
  EXPECT_EQ(repairing.harness.bridge.sessions.size(), 2u);
  EXPECT_GT(repairing.probes(), 1u);
  const auto& calls = repairing.harness.bridge.calls;
  const auto created = std::find(calls.begin(), calls.end(), "setPinyinProbeInput zhongguo");
  ASSERT_NE(created, calls.end());
  const std::vector<std::string> setUp = {"createSession", "setPrivate on", "setNineKey off", "setAsciiMode off"};
  EXPECT_NE(std::search(calls.begin(), created, setUp.begin(), setUp.end()), created);
  repairing.engine->clear();
  EXPECT_EQ(repairing.harness.bridge.sessions.size(), 1u);
}

// librime lists the readings of the whole spelling first; a probe stops at
// the first row that reads only its front, wherever that row falls among
// the rows read together, and at the most rows a repair takes.
TEST(PinyinRepair, AProbesRowsEndAtTheFirstThatReadsOnlyTheFrontOfTheSpelling) {
  static const std::vector<std::string> texts = {"甲", "乙", "丙", "丁", "戊", "己", "庚", "辛", "壬", "癸",
                                                 "子", "丑", "寅", "卯", "辰", "巳", "午", "未", "申", "酉"};
  struct Case {
    std::size_t wholeRows;
    std::size_t offered;
  };
  for (const auto& [wholeRows, offered] : {Case{1, 1}, Case{2, 2}, Case{3, 3}, Case{4, 4}, Case{17, 16}}) {
    SCOPED_TRACE(wholeRows);
    Repairing repairing;
    Rows rows;
    for (std::size_t i = 0; i < wholeRows; ++i) rows.push_back({texts[i], "zhong guo", static_cast<std::int64_t>(i)});
    rows.push_back({"中", "zhong", static_cast<std::int64_t>(wholeRows)});
    rows.push_back({"酉", "zhong guo", static_cast<std::int64_t>(wholeRows + 1)});
    repairing.harness.bridge.pinyinProbeRows["zhongguo"] = rows;
    repairing.type("zhognguo", {{"找", "zhao", 0}});
    std::set<std::string> repaired;
    for (const auto& row : repairing.shown())
      if (row.pinyinRepair == "zhongguo") repaired.insert(row.text);
    EXPECT_EQ(repaired, std::set<std::string>(texts.begin(), texts.begin() + static_cast<std::ptrdiff_t>(offered)));
  }
}

TEST(PinyinRepair, AKeyProbesOnlySpellingsItsCompositionHasNotProbed) {
  Repairing repairing;
  repairing.harness.bridge.pinyinProbeRows["zhongguo"] = {{"中国", "zhong guo", 0}};
  repairing.type("zhognguo", {{"找", "zhao", 0}});
  repairing.shown();
  const auto first = repairing.probes();
  EXPECT_EQ(repairing.harness.bridge.count("setPinyinProbeInput zhongguo"), 1u);
  // The same letters at a new revision probe nothing again.
  const auto revision = repairing.engine->revision();
  repairing.engine->key('x', 0);
  repairing.session().rawInput = "zhognguo";
  repairing.engine->key(0xff08, 0);
  ASSERT_NE(repairing.engine->revision(), revision);
  repairing.shown();
  EXPECT_EQ(repairing.harness.bridge.count("setPinyinProbeInput zhongguo"), 1u);
  EXPECT_EQ(repairing.harness.bridge.count("createSession"), 2u);
  // A new composition probes afresh.
  repairing.engine->clear();
  repairing.type("zhognguo", {{"找", "zhao", 0}});
  repairing.shown();
  EXPECT_EQ(repairing.probes(), 2 * first);
}

TEST(PinyinRepair, TheAnswerLeavesTheProbesOutAndSlicesOfThemFinishTheRows) {
  Repairing repairing;
  repairing.harness.bridge.pinyinProbeRows["zhongguo"] = {{"中国", "zhong guo", 0}};
  repairing.type("zhognguo", {{"找", "zhao", 0}});

  // The key's answer: the bridge's rows, no probe.
  auto read = repairing.engine->boundedCandidateBatch(0, 36, 256, 0);
  EXPECT_FALSE(read.complete);
  EXPECT_EQ(testing::textsOf(read.rows), std::vector<std::string>{"找"});
  EXPECT_EQ(repairing.probes(), 0u);

  // A slice whose time is up still runs one probe, so the work goes on.
  EXPECT_FALSE(repairing.engine->probeAhead(100, std::chrono::steady_clock::now()));
  EXPECT_EQ(repairing.probes(), 1u);

  // Slices of at most two probes each, none probing a spelling twice.
  std::size_t slices = 1;
  for (;; ++slices) {
    const auto before = repairing.probes();
    const bool done = repairing.engine->probeAhead(2);
    EXPECT_LE(repairing.probes() - before, 2u);
    if (done || slices == 100) break;
  }
  EXPECT_GT(slices, 1u);
  const auto probed = repairing.probes();
  EXPECT_EQ(repairing.harness.bridge.count("setPinyinProbeInput zhongguo"), 1u);

  // The rows then wait for no probe, and a bounded read finds them complete.
  EXPECT_EQ(testing::textsOf(repairing.shown()), (std::vector<std::string>{"中国", "找"}));
  read = repairing.engine->boundedCandidateBatch(0, 36, 256, 0);
  EXPECT_TRUE(read.complete);
  EXPECT_EQ(read.rows, repairing.shown());
  EXPECT_EQ(repairing.probes(), probed);
}

TEST(PinyinRepair, ChoosingARepairRowCommitsItFromATemporarySession) {
  Repairing repairing;
  repairing.harness.bridge.pinyinProbeRows["zhongguo"] = {{"中国", "zhong guo", 0}, {"种果", "zhong guo", 1}};
  repairing.type("zhognguo", {{"找", "zhao", 0}});
  const auto rows = repairing.shown();
  const auto* chosen = withText(rows, "种果");
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(repairing.engine->chooseCandidate(*chosen), "种果");
  EXPECT_EQ(repairing.engine->rawInput(), "");
  EXPECT_EQ(repairing.harness.bridge.count("stagePinyinInput zhongguo"), 1u);
  EXPECT_EQ(repairing.harness.bridge.count("selectCandidateAbsolute 1"), 1u);
  EXPECT_EQ(repairing.engine->ownContext(), "种果");
  // Remembered under the typed keys, as a corrected choice.
  ASSERT_FALSE(repairing.remembered().empty());
  EXPECT_EQ(repairing.remembered().front().code, "94646486");
}

TEST(PinyinRepair, NothingNeedsRepairWhenABaseRowSpellsTheLettersInFull) {
  Repairing repairing;
  repairing.harness.bridge.pinyinProbeRows["zhonggou"] = {{"中够", "zhong gou", 0}};
  repairing.type("zhongguo", {{"中国", "zhong guo", 0}});
  const auto before = repairing.sessionsCreated();
  EXPECT_EQ(testing::textsOf(repairing.shown()), std::vector<std::string>{"中国"});
  EXPECT_EQ(repairing.probes(), 0u);
  EXPECT_EQ(repairing.sessionsCreated(), before);
}

TEST(PinyinRepair, TextsTheBaseRowsShowAreLeftOutAndOneTextKeepsItsBestRow) {
  Repairing repairing;
  // 你好 reads the front letters while the user types "zh".
  repairing.harness.bridge.pinyinProbeRows["nihaozhe"] = {{"你好", "ni hao zhe", 0}, {"你好者", "ni hao zhe", 1}};
  repairing.harness.bridge.pinyinProbeRows["nihaozhi"] = {{"你好者", "ni hao zhi", 0}};
  repairing.type("nihaozh", {{"你好", "ni hao", 0}});
  const auto rows = repairing.shown();
  ASSERT_EQ(std::count_if(rows.begin(), rows.end(), [](const auto& row) { return row.text == "你好"; }), 1);
  EXPECT_EQ(withText(rows, "你好")->index, 0);
  ASSERT_EQ(std::count_if(rows.begin(), rows.end(), [](const auto& row) { return row.text == "你好者"; }), 1);
  // The first place in its batch scores higher than the second.
  EXPECT_EQ(withText(rows, "你好者")->pinyinRepair, "nihaozhi");
}

TEST(PinyinRepair, LettersOutOfRangeGetNoRepair) {
  for (const std::string letters : {"zhg", "zh'ongguo"}) {
    SCOPED_TRACE(letters);
    Repairing repairing;
    repairing.harness.bridge.pinyinProbeRows["zhongguo"] = {{"中国", "zhong guo", 0}};
    repairing.type(letters, {{"找", "zhao", 0}});
    repairing.session().rawInput = letters;
    repairing.shown();
    EXPECT_EQ(repairing.probes(), 0u);
  }
}

TEST(PinyinRepair, WithTheCaretInsideTheLettersNothingIsProbed) {
  Repairing repairing;
  repairing.harness.bridge.pinyinProbeRows["zhongguo"] = {{"中国", "zhong guo", 0}};
  repairing.type("zhognguo", {{"找", "zhao", 0}});
  repairing.session().caret = 2;
  EXPECT_EQ(testing::textsOf(repairing.shown()), std::vector<std::string>{"找"});
  EXPECT_EQ(repairing.probes(), 0u);
}

TEST(PinyinRepair, TheLongestReadablePrefixStandsInWhenNothingReadsTheLetters) {
  Repairing repairing;
  // A row of the whole length spelt otherwise is passed over, not an end.
  repairing.harness.bridge.pinyinProbeRows["nihao"] = {
      {"你好", "ni hao", 0}, {"腻猴", "ni hou", 1}, {"拟好", "ni hao", 2}, {"你", "ni", 3}};
  repairing.type("nihaoqx", {});
  const auto rows = repairing.shown();
  EXPECT_EQ(testing::textsOf(rows), (std::vector<std::string>{"你好", "拟好"}));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].pinyinRepair, "nihao");
  EXPECT_EQ(rows[0].pinyinRemainder, "qx");
  EXPECT_EQ(rows[0].index, candidate_band::pinyinPrefixRepair);
  EXPECT_EQ(rows[1].index, candidate_band::pinyinPrefixRepair - 2);

  // The chosen prefix commits alone and its remainder is the composition;
  // the commit closes the probe session with the rows it read.
  EXPECT_EQ(repairing.engine->chooseCandidate(rows[0]), "你好");
  EXPECT_EQ(repairing.engine->rawInput(), "qx");
  EXPECT_EQ(repairing.harness.bridge.sessions.size(), 1u);
}

// The rest of the letters must become the whole new composition; a key the
// bridge takes for something else refuses the row and keeps the input.
TEST(PinyinRepair, ARemainderTheBridgeDoesNotReadAsTypedRefusesThePrefixRow) {
  Repairing repairing;
  repairing.harness.bridge.pinyinProbeRows["nihao"] = {{"你好", "ni hao", 0}};
  repairing.type("nihaoqx", {});
  const auto rows = repairing.shown();
  ASSERT_FALSE(rows.empty());
  ASSERT_EQ(rows[0].pinyinRemainder, "qx");
  repairing.harness.bridge.onKey = [](BridgeSession, int, int) { return true; };
  EXPECT_EQ(repairing.engine->chooseCandidate(rows[0]), "");
  EXPECT_EQ(repairing.engine->rawInput(), "nihaoqx");
  EXPECT_TRUE(repairing.remembered().empty());
  EXPECT_EQ(repairing.harness.bridge.sessions.size(), 2u);
}

TEST(PinyinRepair, ThePrefixStandsInOnlyWhenTheBridgeHasNoRow) {
  Repairing repairing;
  repairing.harness.bridge.pinyinProbeRows["nihao"] = {{"你好", "ni hao", 0}};
  repairing.type("nihaoqx", {{"呢", "ne", 0}});
  EXPECT_EQ(testing::textsOf(repairing.shown()), std::vector<std::string>{"呢"});
}

TEST(PinyinRepair, ARowNoLongerProducedIsRefused) {
  Repairing repairing;
  repairing.harness.bridge.pinyinProbeRows["zhongguo"] = {{"中国", "zhong guo", 0}};
  repairing.type("zhognguo", {{"找", "zhao", 0}});
  auto row = repairing.shown().front();
  ASSERT_EQ(row.text, "中国");
  for (const auto& change : std::vector<std::function<void(InputCandidate&)>>{
           [](InputCandidate& r) { r.pinyinRepair = "zhonggou"; },
           [](InputCandidate& r) { r.comment = "zhong gou"; },
           [](InputCandidate& r) { r.pinyinRemainder = "o"; },
           [](InputCandidate& r) { r.sourceInput = "zhognguo2"; },
       }) {
    auto changed = row;
    change(changed);
    EXPECT_EQ(repairing.engine->chooseCandidate(changed), "");
    EXPECT_EQ(repairing.engine->rawInput(), "zhognguo");
  }
  // The staged spelling must still give the row.
  repairing.harness.bridge.pinyinProbeRows["zhongguo"] = {{"种果", "zhong guo", 0}};
  EXPECT_EQ(repairing.engine->chooseCandidate(row), "");
  EXPECT_EQ(repairing.engine->rawInput(), "zhognguo");
  // No temporary session outlives a refusal: the composition's and its probe.
  EXPECT_EQ(repairing.harness.bridge.sessions.size(), 2u);
}

std::vector<std::size_t> recoveryLengthsTried(Repairing& repairing, const std::string& digits) {
  std::vector<std::size_t> lengths;
  for (const auto& call : repairing.harness.bridge.calls) {
    if (!call.starts_with("setPredictionInput ")) continue;
    const auto input = call.substr(std::string("setPredictionInput ").size());
    if (digits.starts_with(input)) lengths.push_back(input.size());
  }
  return lengths;
}

TEST(PartialRecovery, PrefixLengthsAreTriedLongestFirst) {
  struct Case {
    std::size_t digits;
    std::vector<std::size_t> lengths;
  };
  const std::vector<Case> cases = {
      {30, {29, 28, 27, 26, 25, 24, 23, 22, 18, 12, 9, 6, 3, 2, 1}},
      {12, {11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}},
      {2, {1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.digits);
    Repairing repairing(true);
    const std::string digits(c.digits, '9');
    repairing.type(digits, {});
    repairing.shown();
    EXPECT_EQ(recoveryLengthsTried(repairing, digits), c.lengths);
  }
}

TEST(PartialRecovery, TheFirstPrefixWithRowsIsOfferedAndChoosingKeepsTheRestOfTheDigits) {
  Repairing repairing(true);
  repairing.harness.bridge.predictionRows["64426"] = {{"你好", "ni hao", 0}, {"你", "ni", 1}, {"拟好", "ni hao", 2}};
  repairing.harness.bridge.predictionRows["6442"] = {{"你哈", "ni ha", 0}};
  repairing.type("6442694", {});
  const auto rows = repairing.shown();
  EXPECT_EQ(testing::textsOf(rows), (std::vector<std::string>{"你好", "拟好"}));
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0].partialCode, "64426");
  EXPECT_EQ(rows[0].index, candidate_band::ninePartialRecovery);
  EXPECT_EQ(rows[1].index, candidate_band::ninePartialRecovery - 1);

  EXPECT_EQ(repairing.engine->chooseCandidate(rows[0]), "你好");
  EXPECT_EQ(repairing.engine->rawInput(), "94");
  ASSERT_FALSE(repairing.remembered().empty());
  EXPECT_EQ(repairing.remembered().front().code, "64426");
}

TEST(PartialRecovery, DigitsTheBridgeDoesNotReadAsTypedRefuseTheRow) {
  Repairing repairing(true);
  repairing.harness.bridge.predictionRows["64426"] = {{"你好", "ni hao", 0}};
  repairing.type("6442694", {});
  const auto rows = repairing.shown();
  ASSERT_FALSE(rows.empty());
  ASSERT_EQ(rows[0].partialCode, "64426");
  const auto sessions = repairing.harness.bridge.sessions.size();
  repairing.harness.bridge.onKey = [](BridgeSession, int, int) { return true; };
  EXPECT_EQ(repairing.engine->chooseCandidate(rows[0]), "");
  EXPECT_EQ(repairing.engine->rawInput(), "6442694");
  EXPECT_TRUE(repairing.remembered().empty());
  EXPECT_EQ(repairing.harness.bridge.sessions.size(), sessions);
}

}  // namespace
}  // namespace quillix
