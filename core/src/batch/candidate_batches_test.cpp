#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/core/bridge_test_support.h"

namespace quillix::bridge {
namespace {

namespace fixture = quillix::testing::rime_fixture;

using CandidateBatches = testing::BridgeTest;

struct RefusedArguments {
  std::uint64_t offset;
  std::uint64_t limit;
};

class RefusedBatch : public testing::BridgeTest, public ::testing::WithParamInterface<RefusedArguments> {};

TEST_P(RefusedBatch, GivesNothingAndNothingPending) {
  type("shi");
  ASSERT_EQ(qx_load_candidate_batch_bounded(session_, 0, 10, 5), 5u);
  ASSERT_TRUE(qx_candidate_batch_pending(session_));
  EXPECT_EQ(qx_load_candidate_batch(session_, GetParam().offset, GetParam().limit), 0u);
  EXPECT_FALSE(qx_candidate_batch_pending(session_));
  EXPECT_EQ(qx_candidate_batch_scanned(session_), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedBatch,
                         ::testing::Values(RefusedArguments{0, 0}, RefusedArguments{0, 129},
                                           RefusedArguments{100001, 10}));

TEST_F(CandidateBatches, ConsecutiveBatchesCutTheFilteredList) {
  type("gan");
  ASSERT_EQ(qx_load_candidate_batch(session_, 0, 3), 3u);
  EXPECT_EQ(qx_batch_candidate_index(session_, 0), static_cast<std::int64_t>(fixture::firstAllowedGanIndex));
  EXPECT_EQ(batchTexts().front(), "干");
  EXPECT_STREQ(qx_batch_candidate_comment(session_, 0), "gan");
  const auto first = batchTexts();
  ASSERT_EQ(qx_load_candidate_batch(session_, 3, 3), 3u);
  for (const auto& text : batchTexts()) EXPECT_EQ(std::find(first.begin(), first.end(), text), first.end());
  EXPECT_EQ(qx_batch_candidate_index(session_, 3), -1);
  EXPECT_STREQ(qx_batch_candidate_text(session_, 3), "");
}

TEST_F(CandidateBatches, MainScanRunsToTheEndWhenTooFewRowsAreAllowed) {
  type("gan");
  const auto count = qx_load_candidate_batch(session_, 0, 128);
  EXPECT_GT(count, 0u);
  EXPECT_LT(count, 128u);
  EXPECT_TRUE(snapshot().stream_exhausted);
  EXPECT_FALSE(qx_candidate_batch_pending(session_));
  EXPECT_EQ(qx_load_candidate_batch(session_, count, 10), 0u);
}

TEST_F(CandidateBatches, ScanBoundLeavesTheRestPending) {
  type("shi");
  EXPECT_EQ(qx_load_candidate_batch_bounded(session_, 0, 20, 10), 10u);
  EXPECT_TRUE(qx_candidate_batch_pending(session_));
  EXPECT_EQ(qx_candidate_batch_scanned(session_), 10u);
  EXPECT_EQ(qx_load_candidate_batch_bounded(session_, 0, 20, 10), 20u);
  EXPECT_FALSE(qx_candidate_batch_pending(session_));
}

TEST_F(CandidateBatches, DeepPinnedWordLeadsOnceTheBoundLetsThePinnedScanReachIt) {
  state().pinned_words.insert({std::string(fixture::deepInput), std::string(fixture::deepText)});
  type(fixture::deepInput);
  EXPECT_EQ(qx_load_candidate_batch_bounded(session_, 0, 10, 20), 0u);
  EXPECT_TRUE(qx_candidate_batch_pending(session_));
  EXPECT_EQ(qx_load_candidate_batch_bounded(session_, 0, 10, 20), 0u);
  EXPECT_TRUE(qx_candidate_batch_pending(session_));
  ASSERT_EQ(qx_load_candidate_batch_bounded(session_, 0, 10, 20), 10u);
  EXPECT_EQ(batchTexts().front(), fixture::deepText);
  EXPECT_EQ(qx_batch_candidate_index(session_, 0), static_cast<std::int64_t>(fixture::deepIndex));
  // The pinned row is not repeated by the main scan.
  const auto texts = batchTexts();
  EXPECT_EQ(std::count(texts.begin(), texts.end(), fixture::deepText), 1);
}

TEST_F(CandidateBatches, PinnedWordsMatchByReadingPrefixInBothDirections) {
  state().pinned_words.insert({"ni", "泥"});
  for (const char* input : {"nihao", "n"}) {
    qx_clear(session_);
    type(input);
    ASSERT_GT(qx_load_candidate_batch(session_, 0, 10), 0u) << input;
    EXPECT_EQ(batchTexts().front(), "泥") << input;
  }
}

TEST_F(CandidateBatches, LearnedWeightsOrderTheBatchBehindFrontRows) {
  state().preferences.set({"nihao", "拟好"}, 9);
  state().preferences.set({"nihao", "你"}, 3);
  state().pinned_words.insert({"nihao", "泥"});
  type("nihao");
  ASSERT_GE(qx_load_candidate_batch(session_, 0, 10), 4u);
  const auto texts = batchTexts();
  EXPECT_EQ(texts[0], "泥");
  EXPECT_EQ(texts[1], "拟好");
  EXPECT_EQ(texts[2], "你");
  EXPECT_EQ(texts[3], "你好");
}

TEST_F(CandidateBatches, BatchKeysOnThePendingPreeditWhileThePageKeysOnTheRawInput) {
  state().preferences.set({"hao", "号"}, 9);
  type("nihao");
  ASSERT_TRUE(selectText("你"));
  ASSERT_EQ(snapshot().pending_preedit, "hao");
  EXPECT_EQ(page(), (std::vector<std::string>{"好", "号"}));
  ASSERT_EQ(qx_load_candidate_batch(session_, 0, 2), 2u);
  EXPECT_EQ(batchTexts(), (std::vector<std::string>{"号", "好"}));
}

TEST_F(CandidateBatches, PrivateSessionTakesNoPinsOrWeights) {
  state().preferences.set({"nihao", "拟好"}, 9);
  state().pinned_words.insert({"nihao", "泥"});
  ASSERT_TRUE(qx_set_private(session_, 1));
  type("nihao");
  ASSERT_GT(qx_load_candidate_batch(session_, 0, 10), 1u);
  EXPECT_EQ(batchTexts()[0], "你好");
  EXPECT_EQ(batchTexts()[1], "拟好");
}

TEST_F(CandidateBatches, BatchIndexSelectsThroughAbsoluteSelection) {
  type("gan");
  ASSERT_GT(qx_load_candidate_batch(session_, 0, 10), 1u);
  const std::string second = qx_batch_candidate_text(session_, 1);
  const auto index = qx_batch_candidate_index(session_, 1);
  ASSERT_GE(index, 0);
  ASSERT_TRUE(qx_select_candidate_absolute(session_, static_cast<std::uint64_t>(index)));
  EXPECT_EQ(qx_take_commit(session_), second);
}

TEST_F(CandidateBatches, NineKeyPathRowsLeadTheStream) {
  ASSERT_TRUE(qx_set_nine_key(session_, 1));
  type("42662");
  confirmPath({"hao ma", "42662", ""});
  ASSERT_GT(qx_load_candidate_batch(session_, 0, 10), 0u);
  const auto texts = batchTexts();
  EXPECT_EQ(texts[0], "好吗");
  // Rows of the path's first syllable follow it.
  const auto& front = snapshot().front_rows;
  ASSERT_GE(front.size(), 3u);
  EXPECT_EQ(front[1].comment, "hao");
  EXPECT_EQ(front[2].comment, "hao");
}

TEST_F(CandidateBatches, BoundedPathScanResumesWhereItStopped) {
  ASSERT_TRUE(qx_set_nine_key(session_, 1));
  const auto typeAlongThePath = [&] {
    qx_clear(session_);
    type("42662");
    confirmPath({"hao ma", "42662", ""});
  };
  typeAlongThePath();
  ASSERT_GT(qx_load_candidate_batch(session_, 0, 10), 0u);
  const auto unbounded = batchTexts();
  const auto front = snapshot().front_rows.size();

  typeAlongThePath();
  int calls = 0;
  while (qx_load_candidate_batch_bounded(session_, 0, 10, 2) == 0 && calls < 100) {
    ASSERT_TRUE(qx_candidate_batch_pending(session_));
    ASSERT_EQ(qx_candidate_batch_scanned(session_), 2u);
    ++calls;
  }
  EXPECT_GT(calls, 0);
  EXPECT_EQ(snapshot().front_rows.size(), front);
  ASSERT_GE(qx_load_candidate_batch(session_, 0, 10), 1u);
  EXPECT_EQ(batchTexts(), unbounded);
}

TEST_F(CandidateBatches, PinnedPathRowIsListedOnce) {
  ASSERT_TRUE(qx_set_nine_key(session_, 1));
  state().pinned_words.insert({"haoma", "好吗"});
  type("42662");
  confirmPath({"hao ma", "42662", ""});
  ASSERT_GT(qx_load_candidate_batch(session_, 0, 20), 0u);
  const auto texts = batchTexts();
  EXPECT_EQ(texts.front(), "好吗");
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "好吗"), 1);
}

TEST_F(CandidateBatches, PageAccessorsAnswerUnknownSessions) {
  const std::uint64_t unknown = session_ + 5;
  EXPECT_EQ(qx_candidate_count(unknown), 0u);
  EXPECT_STREQ(qx_candidate_text(unknown, 0), "");
  EXPECT_EQ(qx_page_number(unknown), 0);
  EXPECT_FALSE(qx_has_next_page(unknown));
  EXPECT_EQ(qx_load_candidate_batch(unknown, 0, 1), 0u);
  type("shi");
  EXPECT_TRUE(qx_has_next_page(session_));
}

TEST_F(CandidateBatches, NextPageFollowsOnlyANonEmptyPageBeforeTheLast) {
  EXPECT_FALSE(qx_has_next_page(session_));
  type("hao");
  EXPECT_FALSE(qx_has_next_page(session_));
  qx_clear(session_);
  type("vvv");
  EXPECT_FALSE(qx_has_next_page(session_));
}

}  // namespace
}  // namespace quillix::bridge
