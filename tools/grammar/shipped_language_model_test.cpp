#include <gtest/gtest.h>

#include "quillix/bridge.h"
#include "testing/rime_fixture.h"

namespace quillix::testing {
namespace {

// The shipped model counts running text, so continuations across words
// score above homophones of them that nobody writes.
TEST(ShippedLanguageModel, CommonContinuationsAcrossWordsBeatTheirHomophones) {
  ASSERT_TRUE(qx_language_initialize(bundleRimeFolder().c_str()));
  struct Case {
    const char* context;
    const char* common;
    const char* homophone;
  };
  for (const Case& c : {Case{"这个", "问题", "文体"}, Case{"我们", "可以", "渴意"}, Case{"如果", "您", "宁"},
                        Case{"重新", "安装", "男装"}, Case{"进行", "调试", "条石"}, Case{"一个", "文件", "温件"}}) {
    EXPECT_GT(qx_language_score(c.context, c.common), qx_language_score(c.context, c.homophone))
        << c.context << " " << c.common;
  }
  qx_language_release();
}

}  // namespace
}  // namespace quillix::testing
