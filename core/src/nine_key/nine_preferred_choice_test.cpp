#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session/composition_positions.h"
#include "session/key_symbols.h"
#include "testing/core/bridge_test_support.h"

namespace quillix::bridge {
namespace {

using keys::backSpace;

class NinePreferredChoice : public testing::NineKeyBridgeTest {
 protected:

  // A confirmed path hao ma / 好吗 standing for the typed digits.
  void confirmHaoMa(const char* typed) {
    type(typed);
    confirmPath({"hao ma", typed, "好吗"});
    ASSERT_STREQ(qx_nine_preferred_text(session_), "好吗");
  }

  const char* commit(const char* text, const char* reading) {
    return qx_commit_nine_preferred_candidate(session_, qx_raw_input(session_), qx_selected_prefix(session_), text,
                                              reading);
  }

  int selectPrefix(const char* text, const char* reading) {
    return qx_select_nine_preferred_prefix(session_, qx_raw_input(session_), qx_selected_prefix(session_), text,
                                           reading);
  }

  // Chooses 好 out of the preferred 好吗 behind `before`, then takes it back.
  void choosePrefixHaoAndTakeItBack(const std::string& before) {
    ASSERT_EQ(selectPrefix("好", "hao"), 1);
    EXPECT_EQ(qx_selected_prefix(session_), before + "好");
    EXPECT_STREQ(qx_nine_preferred_reading(session_), "ma");
    EXPECT_STREQ(qx_nine_preferred_text(session_), "吗");
    EXPECT_EQ(pending_nine_code(session_), "62");
    ASSERT_TRUE(qx_process_key(session_, backSpace, 0));
    EXPECT_EQ(qx_selected_prefix(session_), before);
    EXPECT_EQ(snapshot().nine_path.reading, "hao ma");
  }
};

TEST_F(NinePreferredChoice, CommittingThePreferredTextEmptiesTheSession) {
  confirmHaoMa("42662");
  EXPECT_STREQ(commit("好吗", "hao ma ne"), "");
  EXPECT_STREQ(commit("好", "hao ma"), "");
  EXPECT_STREQ(commit("好吗", "hao ma"), "好吗");
  EXPECT_STREQ(qx_raw_input(session_), "");
  EXPECT_TRUE(snapshot().nine_path.reading.empty());
  // librime committed nothing itself.
  EXPECT_STREQ(qx_take_commit(session_), "");
}

TEST_F(NinePreferredChoice, SelectingAFrontPartKeepsTheRestPreferred) {
  confirmHaoMa("42662");
  choosePrefixHaoAndTakeItBack("");
  EXPECT_STREQ(qx_raw_input(session_), "42662");
}

TEST_F(NinePreferredChoice, PrefixChoiceFollowsAnEarlierSelection) {
  type("6442662");
  ASSERT_TRUE(selectText("你"));
  ASSERT_STREQ(qx_nine_preferred_text(session_), "好吗");
  choosePrefixHaoAndTakeItBack("你");
  EXPECT_STREQ(qx_nine_preferred_text(session_), "好吗");
  EXPECT_STREQ(commit("好吗", "hao ma"), "你好吗");
}

TEST_F(NinePreferredChoice, TheWholePathIsNoPrefix) {
  confirmHaoMa("42662");
  EXPECT_EQ(selectPrefix("好吗", "hao ma"), 0);
  EXPECT_EQ(selectPrefix("号", "hao"), 0);
  EXPECT_STREQ(qx_selected_prefix(session_), "");
}

TEST_F(NinePreferredChoice, FailedProbeLeavesTheSessionAsItWas) {
  type("42662");
  auto& s = snapshot();
  // librime offers no 皓 for hao, so the probe cannot select it.
  s.nine_path = {"hao ma", "42662", "皓吗"};
  s.nine_path_valid = true;
  s.path_undo.push_back({"earlier", "", "", {}});
  EXPECT_EQ(selectPrefix("皓", "hao"), 0);
  EXPECT_STREQ(qx_raw_input(session_), "42662");
  EXPECT_STREQ(qx_selected_prefix(session_), "");
  EXPECT_EQ(s.nine_path.text, "皓吗");
  EXPECT_TRUE(s.nine_path_valid);
  ASSERT_EQ(s.path_undo.size(), 1u);
  EXPECT_EQ(s.path_undo.back().input_before, "earlier");
  EXPECT_EQ(qx_active_session_count(), 1u);
}

TEST_F(NinePreferredChoice, MappedPathReplacesTheTypedDigitsUntilBackSpace) {
  confirmHaoMa("42663");
  ASSERT_EQ(selectPrefix("好", "hao"), 1);
  EXPECT_STREQ(qx_raw_input(session_), "42662");
  EXPECT_STREQ(qx_selected_prefix(session_), "好");
  ASSERT_TRUE(qx_process_key(session_, backSpace, 0));
  EXPECT_STREQ(qx_raw_input(session_), "42663");
  EXPECT_STREQ(qx_selected_prefix(session_), "");
}

// librime's table with the candidate list of one session refused, so that a
// choice the probe session accepts fails on that session itself.
class CandidatesWithheld {
 public:
  explicit CandidatesWithheld(RimeSessionId session) : real_(rime()), patched_(*real_) {
    withheld = session;
    original = real_;
    patched_.candidate_list_begin = [](RimeSessionId id, RimeCandidateListIterator* iterator) -> Bool {
      return id == withheld ? False : original->candidate_list_begin(id, iterator);
    };
    state().api = &patched_;
  }
  ~CandidatesWithheld() { state().api = real_; }

 private:
  static inline RimeSessionId withheld = 0;
  static inline RimeApi* original = nullptr;
  RimeApi* real_;
  RimeApi patched_;
};

TEST_F(NinePreferredChoice, FailedSelectionAfterTheProbeRestoresTheTypedInputAndPath) {
  confirmHaoMa("42663");
  auto& s = snapshot();
  s.path_undo.push_back({"earlier", "", "", {}});
  const auto pathBefore = s.nine_path;
  {
    const CandidatesWithheld withheld(session_);
    EXPECT_EQ(selectPrefix("好", "hao"), 0);
  }
  EXPECT_STREQ(qx_raw_input(session_), "42663");
  EXPECT_STREQ(qx_selected_prefix(session_), "");
  EXPECT_EQ(s.nine_path.reading, pathBefore.reading);
  EXPECT_EQ(s.nine_path.keys, pathBefore.keys);
  EXPECT_EQ(s.nine_path.text, pathBefore.text);
  EXPECT_TRUE(s.nine_path_valid);
  ASSERT_EQ(s.path_undo.size(), 1u);
  EXPECT_EQ(s.path_undo.back().input_before, "earlier");
  EXPECT_EQ(qx_active_session_count(), 1u);
}

TEST_F(NinePreferredChoice, InitialsProbeNeedsAnEmptyPrivateNineKeySessionAndDigits) {
  EXPECT_EQ(qx_set_nine_initials_probe_input(session_, "64"), 0);
  ASSERT_TRUE(qx_set_private(session_, 1));
  for (const char* digits : {"6", "64646464646464646", "641", "6a"})
    EXPECT_EQ(qx_set_nine_initials_probe_input(session_, digits), 0) << digits;
  char schema[64] = {};
  ASSERT_TRUE(api().get_current_schema(session_, schema, sizeof schema));
  EXPECT_STREQ(schema, "quillix_nine_private");
  EXPECT_EQ(qx_set_nine_initials_probe_input(session_, "64"), 1);
  ASSERT_TRUE(api().get_current_schema(session_, schema, sizeof schema));
  EXPECT_STREQ(schema, "quillix_nine_initials");
  EXPECT_STREQ(qx_raw_input(session_), "64");
  EXPECT_EQ(qx_set_nine_initials_probe_input(session_, "64"), 0);
}

std::vector<std::string> firstTexts(std::uint64_t session) {
  std::vector<std::string> texts;
  const auto loaded = qx_load_candidate_batch(session, 0, 16);
  for (std::uint64_t i = 0; i < loaded; ++i) texts.emplace_back(qx_batch_candidate_text(session, i));
  return texts;
}

TEST_F(NinePreferredChoice, AClearedInitialsProbeReadsOtherDigitsAsAFreshProbeWould) {
  ASSERT_TRUE(qx_set_private(session_, 1));
  ASSERT_EQ(qx_set_nine_initials_probe_input(session_, "4426"), 1);
  qx_clear(session_);
  ASSERT_EQ(qx_set_nine_initials_probe_input(session_, "44"), 1);
  const auto reused = firstTexts(session_);
  ASSERT_FALSE(reused.empty());

  const auto fresh = qx_create_session();
  ASSERT_TRUE(qx_set_private(fresh, 1) && qx_set_nine_key(fresh, 1));
  ASSERT_EQ(qx_set_nine_initials_probe_input(fresh, "44"), 1);
  EXPECT_EQ(firstTexts(fresh), reused);
  qx_destroy_session(fresh);

  // Leaving the initials schema and probing again selects it again.
  qx_clear(session_);
  ASSERT_TRUE(qx_set_private(session_, 1));
  char schema[64] = {};
  ASSERT_TRUE(api().get_current_schema(session_, schema, sizeof schema));
  EXPECT_STREQ(schema, "quillix_nine_private");
  ASSERT_EQ(qx_set_nine_initials_probe_input(session_, "44"), 1);
  ASSERT_TRUE(api().get_current_schema(session_, schema, sizeof schema));
  EXPECT_STREQ(schema, "quillix_nine_initials");
  EXPECT_EQ(firstTexts(session_), reused);
}

TEST_F(NinePreferredChoice, PinyinSessionsTakeNeitherProbeDigitsNorStagedLetters) {
  ASSERT_TRUE(qx_set_private(session_, 1));
  ASSERT_TRUE(qx_set_nine_key(session_, 0));
  EXPECT_EQ(qx_set_nine_initials_probe_input(session_, "64"), 0);
  EXPECT_EQ(qx_stage_nine_input(session_, "nihao"), 0);
  char schema[64] = {};
  ASSERT_TRUE(api().get_current_schema(session_, schema, sizeof schema));
  EXPECT_STREQ(schema, "quillix_pinyin_private");
  EXPECT_STREQ(qx_raw_input(session_), "");
}

TEST_F(NinePreferredChoice, StagingSpelledLettersNeedsAnEmptyNineKeySession) {
  EXPECT_EQ(qx_stage_nine_input(session_, "ni2hao"), 0);
  EXPECT_EQ(qx_stage_nine_input(session_, "Nihao"), 0);
  EXPECT_EQ(qx_stage_nine_input(session_, std::string(1025, 'a').c_str()), 0);
  EXPECT_EQ(qx_stage_nine_input(session_, "ni'hao"), 1);
  EXPECT_STREQ(qx_raw_input(session_), "ni'hao");
  EXPECT_EQ(qx_stage_nine_input(session_, "wo"), 0);
}

}  // namespace
}  // namespace quillix::bridge
