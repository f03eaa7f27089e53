#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "session/key_symbols.h"
#include "testing/core/bridge_test_support.h"

namespace quillix::bridge {
namespace {

using keys::space;
constexpr int releaseMask = 1 << 30;

using KeyProcessing = testing::BridgeTest;

TEST_F(KeyProcessing, DigitSelectsTheVisibleRowAndCommits) {
  type("nihao");
  ASSERT_EQ(page().front(), "你好");
  EXPECT_TRUE(qx_process_key(session_, '1', 0));
  EXPECT_STREQ(qx_take_commit(session_), "你好");
  EXPECT_STREQ(qx_take_commit(session_), "");
  EXPECT_STREQ(qx_raw_input(session_), "");
}

TEST_F(KeyProcessing, SpaceSelectsTheFirstRow) {
  type("women");
  EXPECT_TRUE(qx_process_key(session_, space, 0));
  EXPECT_STREQ(qx_take_commit(session_), "我们");
}

TEST_F(KeyProcessing, DigitPastThePageIsConsumedWhileComposing) {
  type("nihao");
  ASSERT_EQ(qx_candidate_count(session_), 5u);
  EXPECT_EQ(qx_process_key(session_, '7', 0), 1);
  EXPECT_STREQ(qx_raw_input(session_), "nihao");
  EXPECT_STREQ(qx_take_commit(session_), "");
}

TEST_F(KeyProcessing, DigitWithoutCompositionGoesToLibrime) {
  // librime leaves a lone digit to the application.
  EXPECT_EQ(qx_process_key(session_, '7', 0), 0);
  EXPECT_EQ(qx_process_key(session_, space, 0), 0);
}

TEST_F(KeyProcessing, KeyWithAModifierGoesStraightToLibrime) {
  type("nihao");
  // librime ignores key releases; unmasked, these keys would select.
  EXPECT_EQ(qx_process_key(session_, '1', releaseMask), 0);
  EXPECT_EQ(qx_process_key(session_, space, releaseMask), 0);
  EXPECT_STREQ(qx_raw_input(session_), "nihao");
  EXPECT_STREQ(qx_take_commit(session_), "");
}

TEST_F(KeyProcessing, NineKeyDigitsAreInputAndSpaceSelects) {
  ASSERT_TRUE(qx_set_nine_key(session_, 1));
  type("64426");
  EXPECT_STREQ(qx_raw_input(session_), "64426");
  ASSERT_EQ(page().front(), "你好");
  EXPECT_TRUE(qx_process_key(session_, space, 0));
  EXPECT_STREQ(qx_take_commit(session_), "你好");
}

TEST_F(KeyProcessing, SelectionCommitsARemainderThatMatchesNoCandidate) {
  type("wovvv");
  EXPECT_TRUE(qx_process_key(session_, space, 0));
  EXPECT_STREQ(qx_take_commit(session_), "我vvv");
  EXPECT_STREQ(qx_raw_input(session_), "");
}

TEST_F(KeyProcessing, SelectionKeepsARemainderThatStillHasCandidates) {
  type("wonihao");
  const auto texts = page();
  const auto wo = std::find(texts.begin(), texts.end(), "我");
  ASSERT_NE(wo, texts.end());
  EXPECT_TRUE(qx_process_key(session_, '1' + static_cast<int>(wo - texts.begin()), 0));
  EXPECT_STREQ(qx_take_commit(session_), "");
  EXPECT_STREQ(qx_selected_prefix(session_), "我");
  EXPECT_FALSE(page().empty());
}

TEST_F(KeyProcessing, SpaceOnAnEmptyPageWithoutSelectionIsConsumed) {
  type("vvv");
  ASSERT_TRUE(page().empty());
  EXPECT_EQ(qx_process_key(session_, space, 0), 1);
  EXPECT_STREQ(qx_take_commit(session_), "");
  EXPECT_STREQ(qx_raw_input(session_), "vvv");
}

TEST_F(KeyProcessing, ClearEndsTheCompositionAndKeepsTheSchemaFlags) {
  ASSERT_TRUE(qx_set_private(session_, 1));
  type("nihao");
  qx_clear(session_);
  EXPECT_STREQ(qx_raw_input(session_), "");
  EXPECT_TRUE(snapshot().private_mode);
}

TEST_F(KeyProcessing, AsciiModeMakesLettersPlainText) {
  EXPECT_TRUE(qx_set_ascii_mode(session_, 1));
  EXPECT_EQ(qx_process_key(session_, 'a', 0), 0);
  EXPECT_STREQ(qx_raw_input(session_), "");
  EXPECT_TRUE(qx_set_ascii_mode(session_, 0));
}

TEST_F(KeyProcessing, PrivacySwitchDropsPendingInputAndPicksTheSchemaForBothFlags) {
  type("nihao");
  ASSERT_TRUE(qx_set_private(session_, 1));
  EXPECT_STREQ(qx_raw_input(session_), "");
  ASSERT_TRUE(qx_set_nine_key(session_, 1));
  char schema[64] = {};
  ASSERT_TRUE(api().get_current_schema(session_, schema, sizeof schema));
  EXPECT_STREQ(schema, "quillix_nine_private");
  ASSERT_TRUE(qx_set_private(session_, 0));
  ASSERT_TRUE(api().get_current_schema(session_, schema, sizeof schema));
  EXPECT_STREQ(schema, "quillix_nine");
}

TEST_F(KeyProcessing, NineKeySwitchIsRefusedWhileInputIsPending) {
  type("ni");
  EXPECT_EQ(qx_set_nine_key(session_, 1), 0);
  EXPECT_FALSE(snapshot().nine_key);
  EXPECT_STREQ(qx_raw_input(session_), "ni");
}

TEST_F(KeyProcessing, SelectionByRowAndByAbsoluteIndex) {
  type("nihao");
  EXPECT_EQ(qx_select_candidate(session_, 99), 0);
  EXPECT_EQ(qx_select_candidate_absolute(session_, 100001), 0);
  EXPECT_EQ(qx_select_candidate_absolute(session_, 5000), 0);
  EXPECT_TRUE(qx_select_candidate_absolute(session_, 1));
  EXPECT_STREQ(qx_take_commit(session_), "拟好");
}

TEST_F(KeyProcessing, AbsoluteSelectionRefusesARowTheFilterRefuses) {
  type("gan");
  EXPECT_EQ(qx_select_candidate_absolute(session_, 0), 0);
  EXPECT_STREQ(qx_raw_input(session_), "gan");
  EXPECT_TRUE(qx_select_candidate_absolute(session_, quillix::testing::rime_fixture::firstAllowedGanIndex));
  EXPECT_STREQ(qx_take_commit(session_), "干");
}

TEST_F(KeyProcessing, RefilledPageSelectsByAbsoluteIndex) {
  type("gan");
  ASSERT_TRUE(snapshot().page_refilled);
  ASSERT_TRUE(qx_process_key(session_, '1', 0));
  EXPECT_STREQ(qx_take_commit(session_), "干");
}

TEST_F(KeyProcessing, DeletingALearnedRowUnlearnsItAndRefreshesThePage) {
  const auto firstFor = [&](const char* input) {
    qx_clear(session_);
    type(input);
    return page().empty() ? std::string() : page().front();
  };
  const std::string before = firstFor("nihao");
  ASSERT_NE(before, "拟好");
  ASSERT_TRUE(selectText("拟好"));
  ASSERT_STREQ(qx_take_commit(session_), "拟好");
  ASSERT_EQ(firstFor("nihao"), "拟好");
  EXPECT_EQ(qx_delete_candidate(session_, 0), 1);
  // The snapshot follows librime at once, and the word is gone for good.
  EXPECT_EQ(page().front(), before);
  EXPECT_EQ(firstFor("nihao"), before);
}

TEST_F(KeyProcessing, UnknownSessionsAreRefused) {
  const std::uint64_t unknown = session_ + 7;
  EXPECT_EQ(qx_process_key(unknown, 'a', 0), 0);
  EXPECT_STREQ(qx_take_commit(unknown), "");
  EXPECT_EQ(qx_set_private(unknown, 1), 0);
  EXPECT_EQ(qx_delete_candidate(unknown, 0), 0);
}

}  // namespace
}  // namespace quillix::bridge
