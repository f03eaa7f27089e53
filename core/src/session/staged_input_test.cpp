#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/rime_set_input.h"
#include "session/composition_positions.h"
#include "session/snapshot_refresh.h"
#include "testing/core/bridge_test_support.h"

namespace quillix::bridge {
namespace {

using testing::BridgeTest;

using StagedInput = BridgeTest;

TEST_F(StagedInput, PinyinStagingTakesOnlyLowerCaseLettersAndApostrophesOnAnEmptyComposition) {
  EXPECT_FALSE(qx_stage_pinyin_input(session_, "NiHao"));
  EXPECT_FALSE(qx_stage_pinyin_input(session_, "ni hao"));
  EXPECT_FALSE(qx_stage_pinyin_input(session_, std::string(1025, 'a').c_str()));
  EXPECT_FALSE(qx_stage_pinyin_input(session_, ""));
  EXPECT_FALSE(qx_stage_pinyin_input(session_, nullptr));
  EXPECT_STREQ(qx_raw_input(session_), "");
  ASSERT_TRUE(qx_stage_pinyin_input(session_, "ni'hao"));
  EXPECT_STREQ(qx_raw_input(session_), "ni'hao");
  EXPECT_EQ(page().front(), "你好");
  EXPECT_FALSE(qx_stage_pinyin_input(session_, "wo"));
}

TEST_F(StagedInput, PinyinStagingAcceptsTheLongestInput) {
  EXPECT_TRUE(qx_stage_pinyin_input(session_, std::string(1024, 'a').c_str()));
}

TEST_F(StagedInput, PredictionInputNeedsAPrivateNineKeySession) {
  EXPECT_FALSE(qx_set_prediction_input(session_, "64"));
  ASSERT_TRUE(qx_set_private(session_, 1));
  EXPECT_FALSE(qx_set_prediction_input(session_, "64"));
  ASSERT_TRUE(qx_set_nine_key(session_, 1));
  EXPECT_FALSE(qx_set_prediction_input(session_, "641"));
  EXPECT_FALSE(qx_set_prediction_input(session_, std::string(129, '6').c_str()));
  EXPECT_TRUE(qx_set_prediction_input(session_, "64'2"));
  EXPECT_STREQ(qx_raw_input(session_), "64'2");
  // The input is replaced, not extended.
  EXPECT_TRUE(qx_set_prediction_input(session_, "4"));
  EXPECT_STREQ(qx_raw_input(session_), "4");
}

TEST_F(StagedInput, PinyinProbeMovesToTheExactSchemaOnceAndReplacesTheInput) {
  ASSERT_TRUE(state().exact_probe_available);
  EXPECT_FALSE(qx_set_pinyin_probe_input(session_, "nihao"));
  ASSERT_TRUE(qx_set_private(session_, 1));
  ASSERT_TRUE(qx_set_pinyin_probe_input(session_, "nihao"));
  char schema[64] = {};
  ASSERT_TRUE(api().get_current_schema(session_, schema, sizeof schema));
  EXPECT_STREQ(schema, "quillix_pinyin_exact");
  EXPECT_STREQ(snapshot().schema, schema);
  ASSERT_TRUE(qx_set_pinyin_probe_input(session_, "wo"));
  EXPECT_STREQ(qx_raw_input(session_), "wo");
  ASSERT_TRUE(qx_set_private(session_, 1));
  ASSERT_TRUE(api().get_current_schema(session_, schema, sizeof schema));
  EXPECT_STREQ(schema, "quillix_pinyin_private");
  EXPECT_STREQ(snapshot().schema, schema);
}

// What a reader of a probe session sees of the composition.
struct ShownComposition {
  std::string preedit;
  std::string selectedPrefix;
  std::vector<std::string> page;
  std::int32_t pageNumber = 0;
  bool hasNextPage = false;
  bool operator==(const ShownComposition&) const = default;
};

ShownComposition shownComposition(std::uint64_t session) {
  ShownComposition shown{qx_preedit(session), qx_selected_prefix(session), {}, qx_page_number(session),
                         qx_has_next_page(session)};
  for (std::uint64_t i = 0; i < qx_candidate_count(session); ++i) shown.page.emplace_back(qx_candidate_text(session, i));
  return shown;
}

TEST_F(StagedInput, AProbeInputsPreeditAndPageAreThoseOfAnOrdinaryRefreshWhenAskedFor) {
  struct Case {
    bool nineKey;
    bool (*set)(std::uint64_t, const char*);
    const char* first;
    const char* second;
  };
  const Case cases[] = {{false, qx_set_pinyin_probe_input, "nihao", "zhongguo"},
                        {true, qx_set_prediction_input, "64426", "94664"}};
  for (const auto& [nineKey, set, first, second] : cases) {
    SCOPED_TRACE(first);
    ASSERT_TRUE(qx_set_private(session_, 1));
    ASSERT_TRUE(qx_set_nine_key(session_, nineKey ? 1 : 0));
    ASSERT_TRUE(set(session_, first));
    // The batch alone, as a probe reads it, then the next input.
    ASSERT_GT(qx_load_candidate_batch(session_, 0, 16), 0u);
    ASSERT_TRUE(set(session_, second));
    ASSERT_GT(qx_load_candidate_batch(session_, 0, 16), 0u);
    const auto asked = shownComposition(session_);
    EXPECT_FALSE(asked.page.empty());
    refresh(session_);
    EXPECT_EQ(asked, shownComposition(session_));
  }
}

TEST_F(StagedInput, UnselectedInputStartsAfterTheSelectedReading) {
  ASSERT_TRUE(qx_stage_pinyin_input(session_, "ni'hao"));
  ASSERT_TRUE(selectText("你"));
  ASSERT_STREQ(qx_raw_input(session_), "ni'hao");
  ASSERT_EQ(snapshot().pending_preedit, "hao");
  EXPECT_STREQ(qx_selected_prefix(session_), "你");
  EXPECT_EQ(qx_unselected_input_start(session_), 3u);
  EXPECT_EQ(qx_prediction_input_start(session_), noPosition);
}

TEST_F(StagedInput, NineKeyDigitsArePendingFromTheStart) {
  ASSERT_TRUE(qx_set_nine_key(session_, 1));
  type("64");
  EXPECT_EQ(qx_unselected_input_start(session_), 0u);
  EXPECT_EQ(qx_prediction_input_start(session_), 0u);
  EXPECT_EQ(pending_nine_code(session_), "64");
  type("'");
  EXPECT_EQ(qx_prediction_input_start(session_), noPosition);
}

TEST_F(StagedInput, UnselectedStartNeedsTheCaretAtTheEnd) {
  type("nihao");
  ASSERT_TRUE(qx_cursor_at_end(session_));
  ASSERT_TRUE(qx_move_pinyin_cursor(session_, -1));
  EXPECT_FALSE(qx_cursor_at_end(session_));
  EXPECT_EQ(qx_unselected_input_start(session_), noPosition);
}

TEST_F(StagedInput, ReplacingPendingDigitsNeedsTheCallersViewToBeCurrent) {
  ASSERT_TRUE(qx_set_nine_key(session_, 1));
  type("64");
  EXPECT_FALSE(qx_replace_pending_input(session_, "65", "64426"));
  EXPECT_STREQ(qx_raw_input(session_), "64");
  EXPECT_FALSE(qx_replace_pending_input(session_, "64", "64a"));
  EXPECT_FALSE(qx_replace_pending_input(session_, "64", nullptr));
  EXPECT_TRUE(qx_replace_pending_input(session_, "64", "64426"));
  EXPECT_STREQ(qx_raw_input(session_), "64426");
}

TEST_F(StagedInput, CursorMovesOneByteAndStopsAtTheEdges) {
  EXPECT_FALSE(qx_move_pinyin_cursor(session_, -1));
  type("ni");
  EXPECT_FALSE(qx_move_pinyin_cursor(session_, 2));
  ASSERT_TRUE(qx_move_pinyin_cursor(session_, -1));
  ASSERT_TRUE(qx_move_pinyin_cursor(session_, -1));
  EXPECT_TRUE(qx_move_pinyin_cursor(session_, -1));
  EXPECT_EQ(api().get_caret_pos(session_), 0u);
  EXPECT_LE(qx_preedit_cursor_utf8(session_), snapshot().preedit.size());
  ASSERT_TRUE(qx_move_pinyin_cursor(session_, 1));
  EXPECT_EQ(api().get_caret_pos(session_), 1u);
}

TEST_F(StagedInput, PinyinCursorStaysPutOverInputThatIsNotAscii) {
  ASSERT_TRUE(rimeSetInput(session_, "ni\xC3\xA9"));
  refresh(session_);
  ASSERT_EQ(snapshot().raw_input, "ni\xC3\xA9");
  const auto caret = api().get_caret_pos(session_);
  EXPECT_FALSE(qx_move_pinyin_cursor(session_, -1));
  EXPECT_EQ(api().get_caret_pos(session_), caret);
}

TEST_F(StagedInput, NineKeySessionsDoNotMoveThePinyinCursor) {
  ASSERT_TRUE(qx_set_nine_key(session_, 1));
  type("64");
  EXPECT_FALSE(qx_move_pinyin_cursor(session_, -1));
}

TEST_F(StagedInput, UnknownSessionsAnswerNothing) {
  const std::uint64_t unknown = session_ + 99;
  EXPECT_FALSE(qx_stage_pinyin_input(unknown, "ni"));
  EXPECT_FALSE(qx_cursor_at_end(unknown));
  EXPECT_EQ(qx_unselected_input_start(unknown), noPosition);
  EXPECT_EQ(qx_preedit_cursor_utf8(unknown), 0u);
  EXPECT_STREQ(qx_raw_input(unknown), "");
  EXPECT_STREQ(qx_preedit(unknown), "");
}

}  // namespace
}  // namespace quillix::bridge
