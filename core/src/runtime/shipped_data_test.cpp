#include <gtest/gtest.h>

#include <string>

#include "batch/general_text_lead.h"
#include "session/key_symbols.h"
#include "testing/core/bridge_test_support.h"
#include "testing/rime_runtime.h"

namespace quillix::bridge {
namespace {

using keys::space;

class ShippedData : public testing::BridgeTest {
 protected:
  ShippedData() : BridgeTest(quillix::testing::bundleRimeFolder()) {}
};

TEST_F(ShippedData, SessionsRunFromThePrebuiltDataWithoutCompiling) {
  for (const char* schema : {"quillix_pinyin", "quillix_pinyin_private", "quillix_nine", "quillix_nine_private"}) {
    ASSERT_TRUE(api().select_schema(session_, schema)) << schema;
  }
  EXPECT_TRUE(quillix::testing::compiledIntoUserFolder(home() / "rime").empty());
}

TEST_F(ShippedData, NihaoThenSpaceCommitsNihao) {
  type("nihao");
  EXPECT_TRUE(qx_process_key(session_, space, 0));
  EXPECT_STREQ(qx_take_commit(session_), "你好");
  EXPECT_STREQ(qx_take_commit(session_), "");
}

TEST_F(ShippedData, EverydayWordsComeFirst) {
  for (const auto& [input, text] : {std::pair{"zhongguo", "中国"}, {"women", "我们"}, {"jintian", "今天"},
                                    {"xiexie", "谢谢"}, {"lvse", "绿色"}}) {
    qx_clear(session_);
    type(input);
    ASSERT_GT(qx_candidate_count(session_), 0u) << input;
    EXPECT_STREQ(qx_candidate_text(session_, 0), text) << input;
    ASSERT_GT(qx_load_candidate_batch_bounded(session_, 0, 36, 256), 0u) << input;
    EXPECT_STREQ(qx_batch_candidate_text(session_, 0), text) << input;
  }
}

// General text counts these far above the homophone manuals raise; the
// batches lead with them however many rows they ask for, and a short batch
// reads no further than the words of the whole input.
TEST_F(ShippedData, AWordTypedAloneLeadsWithItsEverydaySenseInEveryBatch) {
  for (const auto& [input, text] : {std::pair{"beijing", "北京"}, {"yixia", "一下"}, {"tamen", "他们"}}) {
    for (const std::uint64_t limit : {1u, 9u, 36u}) {
      qx_clear(session_);
      type(input);
      ASSERT_GT(qx_load_candidate_batch_bounded(session_, 0, limit, 256), 0u) << input;
      EXPECT_STREQ(qx_batch_candidate_text(session_, 0), text) << input << " " << limit;
      if (limit == 1) {
        EXPECT_LT(qx_candidate_batch_scanned(session_), generalLeadReach) << input;
      }
    }
  }
}

TEST_F(ShippedData, AutoPhraseStatusKnowsTheShippedPhraseList) {
  EXPECT_EQ(qx_auto_phrase_status("中国"), 1);
  EXPECT_EQ(qx_auto_phrase_status("你好"), 1);
  EXPECT_EQ(qx_auto_phrase_status("好你们中"), 2);
}

}  // namespace
}  // namespace quillix::bridge
