#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/engine/native_engine.h"
#include "kit/learning/capacity/learning_capacity_profile.h"
#include "kit/learning/checkpoint/rime_learning_checkpoint.h"
#include "testing/candidate_texts.h"
#include "testing/engine_harness.h"

namespace quillix {
namespace {

using testing::EngineHarness;
using testing::textsOf;
using testing::ScriptedBridge;

// Keys 64426: three readings of one syllable pair and one of another.
std::vector<ScriptedBridge::Row> nihaoRows() {
  return {{"你好", "ni hao", 0}, {"拟好", "ni hao", 1}, {"泥号", "mi hao", 2}, {"尼号", "ni hao", 3}};
}

// An engine whose choice memory and pending replacement the test sets up
// before it types "nihao" against the given rows.
struct Homophones {
  EngineHarness harness;
  std::shared_ptr<NativeEngine> engine;

  explicit Homophones(const RimeLearningCheckpoint* journal = nullptr) {
    if (journal) harness.coordinations.journal.emplace(*journal);
    engine = harness.make();
  }
  void choose(const std::string& text, const std::string& reading = "ni hao", int times = 1) {
    for (int i = 0; i < times; ++i) engine->rememberChoice("64426", InputCandidate(text, reading, 0), "", false);
  }
  void reject(const std::string& text) { engine->noteFullyDeletedOwnCommit("64426", "", text, "ni hao"); }
  std::vector<std::string> typed(std::vector<ScriptedBridge::Row> rows = nihaoRows()) {
    for (char key : std::string("nihao")) engine->key(key, 0);
    harness.onlySession().batch = std::move(rows);
    return textsOf(engine->candidateBatch(0, 36, false, 256));
  }
  void age(double seconds) { harness.clock.setWallTime(harness.clock.wallTime() + seconds); }
};

using Texts = std::vector<std::string>;

TEST(HomophoneOrder, ARememberedChoiceTakesTheFirstPlaceOfItsReadingOnly) {
  {
    Homophones plain;
    EXPECT_EQ(plain.typed(), (Texts{"你好", "拟好", "泥号", "尼号"}));
  }
  {
    Homophones remembered;
    remembered.choose("尼号");
    // 泥号 spells another reading and keeps its place between them.
    EXPECT_EQ(remembered.typed(), (Texts{"尼号", "你好", "泥号", "拟好"}));
  }
  {
    Homophones stronger;
    stronger.choose("尼号");
    stronger.choose("拟好", "ni hao", 3);
    EXPECT_EQ(stronger.typed(), (Texts{"拟好", "尼号", "泥号", "你好"}));
  }
}

TEST(HomophoneOrder, ReadingsThatDifferInCaseOrSeparatorsAreOneGroup) {
  const std::vector<std::vector<ScriptedBridge::Row>> spellings = {
      {{"你好", "ni hao", 0}, {"拟好", "Ni Hao", 1}},
      {{"你好", "ni hao", 0}, {"拟好", "ni'hao", 1}},
      {{"你好", "ni  hao ", 0}, {"拟好", "'ni' 'hao", 1}},
  };
  for (const auto& rows : spellings) {
    SCOPED_TRACE(rows[1].comment);
    Homophones h;
    h.choose("拟好");
    EXPECT_EQ(h.typed(rows), (Texts{"拟好", "你好"}));
  }
}

TEST(HomophoneOrder, EqualRememberedChoicesPutTheLatestFirst) {
  Homophones h;
  h.choose("拟好");
  h.choose("尼号");
  EXPECT_EQ(h.typed(), (Texts{"尼号", "拟好", "泥号", "你好"}));
}

TEST(HomophoneOrder, AFreshlyRejectedOwnCommitSinksBehindItsHomophonesFor120Seconds) {
  struct Case {
    const char* name;
    double age;
    Texts expected;
  };
  const Case cases[] = {
      {"just now", 0, {"拟好", "尼号", "泥号", "你好"}},
      {"120 s ago", 120, {"拟好", "尼号", "泥号", "你好"}},
      {"121 s ago", 121, {"你好", "拟好", "泥号", "尼号"}},
      {"after now: the clock went back", -30, {"你好", "拟好", "泥号", "尼号"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Homophones h;
    // The rejected text has the highest boost of all.
    h.choose("你好", "ni hao", 3);
    h.choose("拟好");
    h.reject("你好");
    h.age(c.age);
    EXPECT_EQ(h.typed(), c.expected);
  }
}

TEST(HomophoneOrder, InPrivacyModeOnlyTheRejectionReorders) {
  {
    Homophones remembered;
    remembered.choose("尼号");
    ASSERT_TRUE(remembered.engine->privacy(true));
    EXPECT_EQ(remembered.typed(), (Texts{"你好", "拟好", "泥号", "尼号"}));
  }
  {
    Homophones rejected;
    rejected.choose("尼号");
    ASSERT_TRUE(rejected.engine->privacy(true));
    rejected.reject("你好");
    EXPECT_EQ(rejected.typed(), (Texts{"拟好", "尼号", "泥号", "你好"}));
  }
}

TEST(HomophoneOrder, APinnedWordNeverMoves) {
  RimeLearningCheckpoint checkpoint(LearningCapacityProfiles::expanded10000());
  checkpoint.setPinned("ni hao", "你好", true, "device");
  Homophones h(&checkpoint);
  h.choose("尼号");
  h.reject("拟好");
  // 拟好 and 尼号 trade places; the pinned 你好 holds the first.
  EXPECT_EQ(h.typed(), (Texts{"你好", "尼号", "泥号", "拟好"}));
}

TEST(HomophoneOrder, NoPreferenceWithoutKeypadKeysAtTheEndOfAPlainComposition) {
  struct Case {
    const char* name;
    std::function<void(ScriptedBridge::Session&)> change;
  };
  const Case cases[] = {
      {"caret inside the input", [](ScriptedBridge::Session& s) { s.caret = 2; }},
      {"a selected prefix", [](ScriptedBridge::Session& s) { s.selectedPrefix = "你"; }},
      {"input with other characters", [](ScriptedBridge::Session& s) { s.rawInput = "ni-hao"; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Homophones h;
    h.choose("尼号");
    for (char key : std::string("nihao")) h.engine->key(key, 0);
    c.change(h.harness.onlySession());
    h.harness.onlySession().batch = nihaoRows();
    EXPECT_EQ(textsOf(h.engine->candidateBatch(0, 36, false, 256)), (Texts{"你好", "拟好", "泥号", "尼号"}));
  }
}

TEST(PinyinDraft, TheInputAfterTheSelectedPrefix) {
  struct Case {
    const char* name;
    std::string prefix;
    std::int64_t start;
    std::optional<NativeEngine::PinyinDraft> expected;
  };
  const Case cases[] = {
      {"nothing selected", "", -1, NativeEngine::PinyinDraft{"", "nihao", 0}},
      {"a selected prefix", " 你 ", 2, NativeEngine::PinyinDraft{"你", "hao", 2}},
      {"a prefix without a start", "你", -1, std::nullopt},
      {"a start beyond the input", "你", 6, std::nullopt},
      {"a start at the end", "你好", 5, NativeEngine::PinyinDraft{"你好", "", 5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EngineHarness harness;
    auto engine = harness.make();
    for (char key : std::string("nihao")) engine->key(key, 0);
    harness.onlySession().selectedPrefix = c.prefix;
    harness.onlySession().unselectedStart = c.start;
    const auto draft = engine->activePinyinDraft();
    ASSERT_EQ(draft.has_value(), c.expected.has_value());
    if (!draft) continue;
    EXPECT_EQ(draft->prefix, c.expected->prefix);
    EXPECT_EQ(draft->input, c.expected->input);
    EXPECT_EQ(draft->offset, c.expected->offset);
  }
}

}  // namespace
}  // namespace quillix
