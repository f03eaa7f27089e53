#include <gtest/gtest.h>

#include <string>

#include "app/engine/ordering/common_word_prior.h"
#include "testing/files_on_disk.h"
#include "testing/temporary_home.h"

namespace quillix {
namespace {

using testing::placeFile;
using testing::TemporaryHome;

// Lines sorted by their bytes, as the shipped list is.
constexpr const char* sortedList =
    "一\t7\n"
    "乱码\t12a\n"
    "你们\t9\r\n"
    "你好\t12345\n"
    "大\t\n"
    "好\t18446744073709551509\n"
    "好人\t18446744073709551510\n"
    "没有制表符\n"
    "龙\t42";

std::unique_ptr<CommonWordPrior> priorOf(const TemporaryHome& home, std::string_view content) {
  const auto file = home.root() / "essay.txt";
  placeFile(file, content);
  return CommonWordPrior::open(file);
}

TEST(CommonWordPrior, FrequenciesAreTheDigitsAfterTheTabAndAnythingUnreadableIsZero) {
  TemporaryHome home;
  auto prior = priorOf(home, sortedList);
  ASSERT_TRUE(prior);
  const struct {
    const char* text;
    std::uint64_t frequency;
  } cases[] = {
      {"你好", 12345},
      {"你们", 9},  // a carriage return before the line feed
      {"一", 7},    // the first line
      {"龙", 42},  // the last line, without a line feed
      {"好", 18446744073709551509ULL},  // the largest that reads
      {"好人", 0},  // could pass 64 bits
      {"乱码", 0},  // a letter among the digits
      {"大", 0},    // nothing after the tab
      {"没有制表符", 0},
      {"缺失", 0},
      {"你", 0},  // a prefix of listed phrases
      {"", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(prior->frequency(c.text), c.frequency);
    // The cached answer is the same.
    EXPECT_EQ(prior->frequency(c.text), c.frequency);
  }
}

TEST(CommonWordPrior, EveryLineOfALongListIsFoundByItsSearch) {
  std::string list;
  for (int i = 1000; i < 3000; ++i) list += "w" + std::to_string(i) + "\t" + std::to_string(i * 3) + "\n";
  TemporaryHome home;
  auto prior = priorOf(home, list);
  ASSERT_TRUE(prior);
  for (int i = 1000; i < 3000; i += 7) EXPECT_EQ(prior->frequency("w" + std::to_string(i)), i * 3u) << i;
  EXPECT_EQ(prior->frequency("w0999"), 0u);
  EXPECT_EQ(prior->frequency("x"), 0u);
}

TEST(CommonWordPrior, TheCacheIsEmptiedBeforeItWouldHoldMoreThan512Texts) {
  TemporaryHome home;
  auto prior = priorOf(home, sortedList);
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
  EXPECT_FALSE(CommonWordPrior::open(home.root()));
}

}  // namespace
}  // namespace quillix
