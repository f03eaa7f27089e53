#include <gtest/gtest.h>

#include "kit/cloud/rpc/cloud_learning_error.h"
#include "kit/cloud/rpc/cloud_learning_text_policy.h"
#include "platform/text/utf8.h"
#include "testing/cloud_learning_policy.h"
#include "testing/expect_failure.h"
#include "testing/sha256_hex.h"

namespace quillix {
namespace {

using quillix::testing::bundleStandardList;

// 8105 distinct characters from U+4E00 on, one per line, joined by `end`.
std::vector<std::string> syntheticLines() {
  std::vector<std::string> lines;
  for (char32_t c = 0x4E00; lines.size() < 8105; ++c) lines.push_back(text::utf8(std::u32string(1, c)));
  return lines;
}

std::string joined(const std::vector<std::string>& lines, const std::string& end = "\n") {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

// The policy over `list` with the list's own digest configured.
CloudLearningTextPolicy configured(const std::string& list) {
  return CloudLearningTextPolicy(viewOf(list), quillix::testing::sha256Hex(list));
}

TEST(CloudLearningTextPolicy, TheBundleListLoadsWithTheBuiltInDigestAndOneChangedByteDoesNot) {
  const std::string list = bundleStandardList();
  ASSERT_FALSE(list.empty());
  const CloudLearningTextPolicy policy(viewOf(list));
  EXPECT_TRUE(policy.allowsTerm("中"));
  std::string changed = list;
  changed[changed.size() / 2] ^= 0x01;
  EXPECT_FAILURE(CloudLearningTextPolicy{viewOf(changed)}, CloudLearningError::invalid);
  EXPECT_FAILURE(CloudLearningTextPolicy{viewOf(list + "\n")}, CloudLearningError::invalid);
}

TEST(CloudLearningTextPolicy, AllowsTermsOfStandardCharactersAloneOrWithTheAsciiExtras) {
  const CloudLearningTextPolicy policy(viewOf(bundleStandardList()));
  std::string thirtyTwo, thirtyThree;
  for (int i = 0; i < 32; ++i) thirtyTwo += "中";
  thirtyThree = thirtyTwo + "中";
  const std::pair<std::string, bool> cases[] = {
      {"", false},         {"abc", false},        {"a-b_c.d'e 1", false}, {"中2", true},
      {"中.", true},       {"中!", false},        {"中 A-z_0'.", true},   {"你好", true},
      {thirtyTwo, true},   {thirtyThree, false},  {"中\t", false},       {"中\u200D", false},
      {"中😀", false},     {"中ａ", false},       {"\xE4\xB8", false},    {"中\xFF", false},
      {"丂", false},  // a CJK character outside the standard list
  };
  for (const auto& [term, allowed] : cases) EXPECT_EQ(policy.allowsTerm(term), allowed) << term;
}

TEST(CloudLearningTextPolicy, EveryStepAfterTheDigestIsChecked) {
  const std::vector<std::string> lines = syntheticLines();
  EXPECT_TRUE(configured(joined(lines)).allowsTerm("丁"));  // U+4E01
  EXPECT_TRUE(configured(joined(lines) + "\n\n").allowsTerm("一"));  // blank lines do not count
  std::string noFinalLineFeed = joined(lines);
  noFinalLineFeed.pop_back();
  EXPECT_NO_THROW(configured(noFinalLineFeed));

  std::vector<std::string> short_ = lines;
  short_.pop_back();
  std::vector<std::string> twoScalars = lines;
  twoScalars[100] = "中a";
  std::vector<std::string> repeatedCharacter = lines;
  repeatedCharacter[100] = repeatedCharacter[99];
  std::vector<std::string> longer = lines;
  longer.push_back("龥");
  const std::pair<const char*, std::string> broken[] = {
      {"not UTF-8", joined(lines) + "\xFF"},
      {"8104 lines", joined(short_)},
      {"8106 lines", joined(longer)},
      {"a line of two scalars", joined(twoScalars)},
      {"a repeated character", joined(repeatedCharacter)},
      {"CR LF line ends", joined(lines, "\r\n")},
  };
  for (const auto& [what, list] : broken) {
    SCOPED_TRACE(what);
    EXPECT_FAILURE(configured(list), CloudLearningError::invalid);
  }
  EXPECT_FAILURE(CloudLearningTextPolicy(viewOf(joined(lines)), std::string(64, '0')), CloudLearningError::invalid);
}

}  // namespace
}  // namespace quillix
