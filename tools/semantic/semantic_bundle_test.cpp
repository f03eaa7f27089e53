#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "app/coordination/pinyin_syllable_list.h"
#include "kit/lexicon/nine_key/nine_key_lexicon.h"
#include "platform/files/file_io.h"
#include "platform/text/utf8.h"
#include "semantic_build_error.h"
#include "syllable_list.h"
#include "testing/expect_failure.h"
#include "text/pinyin_syllables.h"

namespace quillix::semantic {
namespace {

const std::filesystem::path semanticFolder = std::filesystem::path(QUILLIX_RESOURCES_DIR) / "semantic";

TEST(SemanticBundle, NineKeyLexiconOpensAndKnowsEverydayCodes) {
  const NineKeyLexicon lexicon(semanticFolder / "nine-lexicon.bin");
  EXPECT_GT(lexicon.count(), 10000u);
  EXPECT_GT(lexicon.frequency("64426"), 0u);  // ni hao
  EXPECT_GT(lexicon.frequency("33"), lexicon.frequency("64426"));  // de
  EXPECT_FALSE(lexicon.completions("644", 5, 2).empty());
}

// The checks that the engine's start applies to the syllable list.
TEST(SemanticBundle, SyllableListPassesTheEnginesChecksAndMatchesTheBridge) {
  const Bytes bytes = files::read(semanticFolder / "pinyin-syllables.txt", 8192);
  const std::string text(bytes.begin(), bytes.end());
  ASSERT_TRUE(text::isValidUtf8(text));
  EXPECT_EQ(text.find('\r'), std::string::npos);
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    if (end > start) lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  EXPECT_GE(lines.size(), 300u);
  EXPECT_LE(lines.size(), 600u);
  for (const std::string& line : lines) {
    EXPECT_TRUE(line.size() <= 8 && std::all_of(line.begin(), line.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
        << line;
  }
  const std::set<std::string> listed(lines.begin(), lines.end());
  EXPECT_TRUE(listed.contains("lve"));
  EXPECT_TRUE(listed.contains("nve"));
  EXPECT_EQ(lines, std::vector<std::string>(pinyin_syllables.begin(), pinyin_syllables.end()));
  // And the engine's own reader takes it whole.
  const std::optional<std::set<std::string>> read = pinyin_syllable_list::read(semanticFolder / "pinyin-syllables.txt");
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(*read, listed);
}

TEST(SyllableList, RefusesListsTheEngineWouldRefuse) {
  std::vector<std::string_view> syllables(pinyin_syllables.begin(), pinyin_syllables.end());
  EXPECT_TRUE(syllableList(syllables).starts_with("a\nai\nan\n"));
  struct Case {
    const char* name;
    std::vector<std::string_view> syllables;
  };
  std::vector<std::string_view> withUpper = syllables;
  withUpper[5] = "Ba";
  std::vector<std::string_view> withEmpty = syllables;
  withEmpty[5] = "";
  std::vector<std::string_view> withLong = syllables;
  withLong[5] = "zhuangzz";  // 8 letters are fine
  std::vector<std::string_view> withTooLong = syllables;
  withTooLong[5] = "zhuangzzz";
  std::vector<std::string_view> few(syllables.begin(), syllables.begin() + 299);
  std::vector<std::string_view> many(601, "a");
  for (const Case& c : {Case{"upper case", withUpper}, Case{"empty", withEmpty}, Case{"nine letters", withTooLong},
                        Case{"299 syllables", few}, Case{"601 syllables", many}}) {
    EXPECT_FAILURE(syllableList(c.syllables), SemanticBuildError::invalidSyllable);
  }
  EXPECT_NO_THROW(syllableList(withLong));
}

}  // namespace
}  // namespace quillix::semantic
