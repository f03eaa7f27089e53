#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "repair/syllable_coverage.h"
#include "testing/core/bridge_test_support.h"
#include "testing/rime_fixture.h"

namespace quillix::bridge {
namespace {

class RepairRows : public testing::BridgeTest {
 protected:
  std::vector<std::string> rowTexts() const {
    std::vector<std::string> texts;
    for (const auto& row : snapshot().repair_rows) texts.push_back(row.text);
    return texts;
  }
};

TEST_F(RepairRows, AMistypedWordIsOfferedWithItsCorrectedSpelling) {
  type("nihoa");
  ASSERT_GT(qx_load_repair_candidates(session_, 8), 0u);
  ASSERT_EQ(rowTexts().front(), "你好");
  EXPECT_STREQ(qx_repair_candidate_spelling(session_, 0), "nihao");
  EXPECT_STREQ(qx_repair_candidate_reading(session_, 0), "ni hao");
  EXPECT_EQ(qx_repair_candidate_edits(session_, 0), 1);
  const auto texts = rowTexts();
  // 拟好 is found by the same probe, one place further down.
  EXPECT_NE(std::find(texts.begin(), texts.end(), "拟好"), texts.end());
  // Only candidates read exactly as the probed spelling: the probe of nihao
  // also lists 你 (ni), which is not a repair of the whole tail.
  for (const auto& row : snapshot().repair_rows) EXPECT_EQ(joined_repair_reading(row.reading), row.spelling) << row.text;
  EXPECT_EQ(std::find(texts.begin(), texts.end(), "你"), texts.end());
  // Each text once.
  auto sorted = texts;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
}

TEST_F(RepairRows, AccessorsAnswerNothingPastTheRows) {
  type("nihoa");
  const auto count = qx_load_repair_candidates(session_, 8);
  ASSERT_GT(count, 0u);
  EXPECT_STREQ(qx_repair_candidate_text(session_, count), "");
  EXPECT_STREQ(qx_repair_candidate_reading(session_, count), "");
  EXPECT_STREQ(qx_repair_candidate_spelling(session_, count), "");
  EXPECT_EQ(qx_repair_candidate_edits(session_, count), 0);
  EXPECT_STREQ(qx_repair_candidate_text(session_ + 7, 0), "");
  EXPECT_EQ(qx_load_repair_candidates(session_ + 7, 8), 0u);
}

TEST_F(RepairRows, RefusedLimitsKeepTheRowsAndEveryRefreshDropsThem) {
  type("nihoa");
  const auto count = qx_load_repair_candidates(session_, 8);
  ASSERT_GT(count, 0u);
  EXPECT_EQ(qx_load_repair_candidates(session_, 0), 0u);
  EXPECT_EQ(qx_load_repair_candidates(session_, 33), 0u);
  EXPECT_EQ(snapshot().repair_rows.size(), count);
  EXPECT_EQ(qx_load_repair_candidates(session_, 1), 1u);
  type("a");
  EXPECT_TRUE(snapshot().repair_rows.empty());
}

TEST_F(RepairRows, TailsTheCorrectorRefusesAndNineKeySessionsGetNoRows) {
  for (const char* input : {"nhi", "ni'hoa"}) {
    qx_clear(session_);
    type(input);
    EXPECT_EQ(qx_load_repair_candidates(session_, 8), 0u) << input;
  }
  qx_clear(session_);
  type("nihoa");
  ASSERT_GT(qx_load_repair_candidates(session_, 8), 0u);
  // Switching the schema refreshes; rows loaded again are dropped at once.
  qx_clear(session_);
  ASSERT_TRUE(qx_set_nine_key(session_, 1));
  type("64462");
  snapshot().repair_rows.push_back({"x", "x", "x", 0, 1});
  EXPECT_EQ(qx_load_repair_candidates(session_, 8), 0u);
  EXPECT_TRUE(snapshot().repair_rows.empty());
}

TEST_F(RepairRows, TextsTheEngineAlreadyOffersForTheTypedLettersAreNotRepeated) {
  // nihaom: librime itself offers 你好 for the letters (ni hao + m being
  // typed), so the repairs bring other texts only.
  type("nihaom");
  qx_load_repair_candidates(session_, 32);
  for (const auto& text : rowTexts()) EXPECT_NE(text, "你好");
}

TEST_F(RepairRows, PinsAndLearnedWeightsLiftRowsOutsidePrivateMode) {
  state().pinned_words.insert({"nihao", "拟好"});
  type("nihoa");
  ASSERT_GT(qx_load_repair_candidates(session_, 8), 0u);
  EXPECT_EQ(rowTexts().front(), "拟好");
  qx_clear(session_);
  ASSERT_TRUE(qx_set_private(session_, 1));
  type("nihoa");
  ASSERT_GT(qx_load_repair_candidates(session_, 8), 0u);
  EXPECT_EQ(rowTexts().front(), "你好");
}

TEST_F(RepairRows, CommittingARowGivesThePrefixAndTheTextAndEndsTheComposition) {
  type("nihoa");
  ASSERT_GT(qx_load_repair_candidates(session_, 8), 0u);
  const auto rows = snapshot().repair_rows.size();
  EXPECT_STREQ(qx_commit_repair_candidate(session_, rows), "");
  EXPECT_STREQ(qx_raw_input(session_), "nihoa");
  EXPECT_EQ(snapshot().repair_rows.size(), rows);

  EXPECT_STREQ(qx_commit_repair_candidate(session_, 0), "你好");
  EXPECT_STREQ(qx_raw_input(session_), "");
  EXPECT_TRUE(snapshot().repair_rows.empty());
  EXPECT_EQ(qx_active_session_count(), 1u);
}

TEST_F(RepairRows, ACommitWhoseRowIsNoLongerFoundChangesNothing) {
  type("nihoa");
  ASSERT_GT(qx_load_repair_candidates(session_, 8), 0u);
  snapshot().repair_rows[0].index += 1;  // the probe finds another text there
  EXPECT_STREQ(qx_commit_repair_candidate(session_, 0), "");
  EXPECT_STREQ(qx_raw_input(session_), "nihoa");
  EXPECT_FALSE(snapshot().repair_rows.empty());
}

class ShippedRepairs : public testing::BridgeTest {
 protected:
  ShippedRepairs() : BridgeTest(quillix::testing::bundleRimeFolder()) {}
};

TEST_F(ShippedRepairs, NihoaOffersNihaoAndCommitsIt) {
  type("nihoa");
  ASSERT_GT(qx_load_repair_candidates(session_, 8), 0u);
  bool found = false;
  for (std::uint64_t i = 0; i < snapshot().repair_rows.size(); ++i) {
    if (std::string(qx_repair_candidate_text(session_, i)) != "你好") continue;
    found = true;
    EXPECT_STREQ(qx_repair_candidate_spelling(session_, i), "nihao");
    EXPECT_STREQ(qx_repair_candidate_reading(session_, i), "ni hao");
    EXPECT_EQ(qx_repair_candidate_edits(session_, i), 1);
    const std::string prefix = qx_selected_prefix(session_);
    EXPECT_EQ(std::string(qx_commit_repair_candidate(session_, i)), prefix + "你好");
    EXPECT_STREQ(qx_raw_input(session_), "");
    EXPECT_TRUE(snapshot().repair_rows.empty());
    break;
  }
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace quillix::bridge
