#include <gtest/gtest.h>

#include <string>

#include "app/engine/ordering/common_word_prior.h"
#include "testing/files_on_disk.h"
#include "testing/temporary_home.h"

namespace quillix {
namespace {

using testing::placeFile;
using testing::TemporaryHome;

std::unique_ptr<CommonWordPrior> priorOf(const TemporaryHome& home, std::string_view content) {
  const auto file = home.root() / "essay.txt";
  placeFile(file, content);
  return CommonWordPrior::open(file);
}

TEST(CommonWordPrior, FrequenciesAreThoseOfTheListAndStayTheSameOnceCached) {
  TemporaryHome home;
  auto prior = priorOf(home, "你好\t12345\n好\t7\n");
  ASSERT_TRUE(prior);
  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_EQ(prior->frequency("你好"), 12345u);
    EXPECT_EQ(prior->frequency("好"), 7u);
    EXPECT_EQ(prior->frequency("缺失"), 0u);
  }
}

TEST(CommonWordPrior, TheCacheIsEmptiedBeforeItWouldHoldMoreThan512Texts) {
  TemporaryHome home;
  auto prior = priorOf(home, "你好\t12345\n");
  ASSERT_TRUE(prior);
  for (int i = 0; i < 512; ++i) prior->frequency("t" + std::to_string(i));
  EXPECT_EQ(prior->cachedCount(), 512u);
  prior->frequency("t0");  // cached: nothing is dropped
  EXPECT_EQ(prior->cachedCount(), 512u);
  prior->frequency("new");
  EXPECT_EQ(prior->cachedCount(), 1u);
}

TEST(CommonWordPrior, AMissingEmptyOrOversizedFileGivesNoPrior) {
  TemporaryHome home;
  EXPECT_FALSE(CommonWordPrior::open(home.root() / "absent.txt"));
  EXPECT_FALSE(priorOf(home, ""));
  EXPECT_FALSE(priorOf(home, std::string(CommonWordPrior::maximumBytes + 1, 'a')));
  EXPECT_TRUE(priorOf(home, std::string(CommonWordPrior::maximumBytes, 'a')));
}

}  // namespace
}  // namespace quillix
