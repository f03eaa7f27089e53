#include <gtest/gtest.h>

#include <string>

#include "session/key_symbols.h"
#include "testing/core/bridge_test_support.h"

namespace quillix::bridge {
namespace {

using keys::backSpace;

class NinePathMemory : public testing::NineKeyBridgeTest {
 protected:

  int remember(const char* reading, const char* mapped = nullptr) {
    return qx_nine_remember_mapped_candidate_path(session_, qx_raw_input(session_), qx_selected_prefix(session_),
                                                  reading, mapped);
  }

  int rememberVisible(const char* text, const char* reading) {
    return qx_nine_remember_visible_candidate_path(session_, qx_raw_input(session_), qx_selected_prefix(session_), text,
                                                   reading, nullptr);
  }

  const pinyin::NinePath& path() const { return snapshot().nine_path; }
};

TEST_F(NinePathMemory, ExactPathIsRememberedUnconfirmed) {
  type("64426");
  EXPECT_EQ(remember("Ni'Hao"), 1);
  EXPECT_EQ(path().reading, "ni hao");
  EXPECT_EQ(path().keys, "64426");
  EXPECT_FALSE(snapshot().nine_path_valid);
  EXPECT_STREQ(qx_nine_preferred_reading(session_), "");
}

TEST_F(NinePathMemory, MappedPathMayStandForDigitsTwoEditsAway) {
  type("64436");
  EXPECT_EQ(remember("ni hao"), 0);
  EXPECT_EQ(remember("ni hao", "64427"), 0);
  EXPECT_EQ(remember("ni hao", "64426"), 1);
  EXPECT_EQ(path().reading, "ni hao");
  EXPECT_EQ(path().keys, "64436");
}

TEST_F(NinePathMemory, RefusesReadingsOutsideTheSyllableTableAndStaleViews) {
  type("64426");
  EXPECT_EQ(remember("ni hoa"), 0);
  EXPECT_EQ(qx_nine_remember_candidate_path(session_, "6442", "", "ni hao"), 0);
  EXPECT_EQ(qx_nine_remember_candidate_path(session_, "64426", "你", "ni hao"), 0);
  api().set_caret_pos(session_, 2);
  EXPECT_EQ(remember("ni hao"), 0);
  EXPECT_TRUE(path().reading.empty());
}

TEST_F(NinePathMemory, VisibleCandidateMustSpellOneStandardCharacterPerSyllable) {
  type("64426");
  EXPECT_EQ(rememberVisible("你a", "ni hao"), 0);
  EXPECT_EQ(rememberVisible("你", "ni hao"), 0);
  EXPECT_EQ(rememberVisible("後好", "ni hao"), 0);
  EXPECT_EQ(rememberVisible("你好", "ni hao"), 1);
  EXPECT_EQ(path().text, "你好");
}

TEST_F(NinePathMemory, SelectionAlongThePathConfirmsItsRest) {
  type("64426");
  ASSERT_EQ(rememberVisible("你好", "ni hao"), 1);
  ASSERT_TRUE(selectText("你"));
  ASSERT_STREQ(qx_selected_prefix(session_), "你");
  EXPECT_STREQ(qx_nine_preferred_reading(session_), "hao");
  EXPECT_STREQ(qx_nine_preferred_text(session_), "好");
  EXPECT_EQ(path().keys, "426");
  ASSERT_EQ(snapshot().path_undo.size(), 1u);
  EXPECT_EQ(snapshot().path_undo.back().input_before, "64426");
  EXPECT_EQ(snapshot().path_undo.back().path.reading, "ni hao");
}

TEST_F(NinePathMemory, ConfirmedPathAcceptsOnlyReadingsThatFollowIt) {
  type("64426");
  ASSERT_EQ(rememberVisible("你好", "ni hao"), 1);
  ASSERT_TRUE(selectText("你"));
  ASSERT_STREQ(qx_nine_preferred_reading(session_), "hao");
  EXPECT_EQ(remember("gao"), 0);
  EXPECT_EQ(remember("hao"), 1);
  type("2");
  EXPECT_EQ(remember("hao a"), 1);
  EXPECT_EQ(path().reading, "hao a");
}

TEST_F(NinePathMemory, CandidatePriorityFollowsTheConfirmedPath) {
  type("6442662");
  ASSERT_EQ(remember("ni hao ma"), 1);
  ASSERT_TRUE(selectText("你"));
  ASSERT_STREQ(qx_nine_preferred_reading(session_), "hao ma");
  ASSERT_EQ(path().keys, "42662");
  EXPECT_EQ(qx_nine_candidate_path_priority(session_, "hao ma"), 0);
  EXPECT_EQ(qx_nine_candidate_path_priority(session_, "hao"), 1);
  EXPECT_EQ(qx_nine_candidate_path_priority(session_, "gao"), 2);
  EXPECT_EQ(qx_nine_candidate_path_priority(session_, nullptr), 2);
  type("24");
  EXPECT_EQ(qx_nine_candidate_path_priority(session_, "hao ma"), 1);
  EXPECT_EQ(qx_nine_candidate_path_priority(session_, "hao ma ai"), 0);
}

TEST_F(NinePathMemory, UndoStackKeepsTheNewest128Selections) {
  type("64426");
  ASSERT_EQ(rememberVisible("你好", "ni hao"), 1);
  auto& undo = snapshot().path_undo;
  for (int i = 0; i < 128; ++i) undo.push_back({"record " + std::to_string(i), "", "", {}});
  ASSERT_TRUE(selectText("你"));
  ASSERT_EQ(undo.size(), 128u);
  EXPECT_EQ(undo.front().input_before, "record 1");
  EXPECT_EQ(undo.back().input_before, "64426");
}

TEST_F(NinePathMemory, BackSpaceAfterAnAdvancingSelectionRestoresThePath) {
  type("64426");
  ASSERT_EQ(rememberVisible("你好", "ni hao"), 1);
  ASSERT_TRUE(selectText("你"));
  ASSERT_TRUE(qx_process_key(session_, backSpace, 0));
  EXPECT_STREQ(qx_selected_prefix(session_), "");
  EXPECT_STREQ(qx_raw_input(session_), "64426");
  EXPECT_EQ(path().reading, "ni hao");
  EXPECT_EQ(path().text, "你好");
  // The restored path counts as confirmed, since it has a reading.
  EXPECT_TRUE(snapshot().nine_path_valid);
  EXPECT_TRUE(snapshot().path_undo.empty());
}

TEST_F(NinePathMemory, OtherKeysThatChangeTheInputDropTheUndoRecords) {
  type("64426");
  ASSERT_EQ(rememberVisible("你好", "ni hao"), 1);
  ASSERT_TRUE(selectText("你"));
  ASSERT_FALSE(snapshot().path_undo.empty());
  type("6");
  EXPECT_TRUE(snapshot().path_undo.empty());
}

TEST_F(NinePathMemory, SelectionOfTheWholeInputEndsThePath) {
  type("64426");
  ASSERT_EQ(rememberVisible("你好", "ni hao"), 1);
  ASSERT_TRUE(selectText("你好"));
  // The whole input was taken: the composition is over and so is the path.
  EXPECT_STREQ(qx_raw_input(session_), "");
  EXPECT_TRUE(path().reading.empty());
}

TEST_F(NinePathMemory, PathLeftUnderAnEarlierSelectionIsDroppedWhenNextLookedAt) {
  type("6442662");
  ASSERT_TRUE(selectText("你"));
  ASSERT_TRUE(snapshot().nine_path_valid);
  type("6");
  ASSERT_TRUE(snapshot().path_undo.empty());
  // BackSpace without an undo record: librime takes back digits, then the selection.
  for (int i = 0; i < 8 && *qx_selected_prefix(session_) != '\0'; ++i) qx_process_key(session_, backSpace, 0);
  ASSERT_STREQ(qx_selected_prefix(session_), "");
  ASSERT_STRNE(qx_raw_input(session_), "");
  ASSERT_EQ(snapshot().nine_path_prefix, "你");
  EXPECT_STREQ(qx_nine_preferred_reading(session_), "");
  EXPECT_TRUE(path().reading.empty());
  EXPECT_FALSE(snapshot().nine_path_valid);
}

}  // namespace
}  // namespace quillix::bridge
