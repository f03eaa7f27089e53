#include "kit/lexicon/english/mixed_english_lexicon.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/lexicon/nine_key/nine_key_spelling.h"

namespace quillix {
namespace {

using Words = std::vector<std::string>;

TEST(MixedEnglishLexicon, TheBuiltInList) {
  const auto& words = MixedEnglishLexicon::words();
  ASSERT_EQ(words.size(), 242u);
  EXPECT_EQ(words.front(), "API");
  EXPECT_EQ(words[22], "App");
  EXPECT_EQ(words.back(), "view");
  EXPECT_EQ(std::count(words.begin(), words.end(), "Office"), 1);
  EXPECT_EQ(std::count(words.begin(), words.end(), "office"), 1);
}

TEST(MixedEnglishLexicon, KeypadDigits) {
  struct Case {
    std::string digits;
    Words expected;
  };
  const std::vector<Case> cases = {
      {"274", {"API"}},  // short codes: acronyms and names only
      {"65", {"OK"}},
      {*NineKeySpelling::encode("hello"), {"hello"}},
      {*NineKeySpelling::encode("office"), {"Office"}},  // one of the two that share a lower-case form
      {"2", {}},
      {"2714", {}},
      {"6504", {}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(MixedEnglishLexicon::suggestions(c.digits, true, {"apu"}), c.expected) << c.digits;
}

TEST(MixedEnglishLexicon, TypedLetters) {
  struct Case {
    std::string input;
    Words system;
    Words expected;
  };
  const std::vector<Case> cases = {
      // Two letters keep exact words only.
      {"ok", {"okay", "oak"}, {"OK"}},
      // Exact built-in words keep the list's casing and come before system words.
      {"iphone", {"iphone", "iphones"}, {"iPhone", "iphones", "phone"}},
      {"Github", {}, {"GitHub"}},
      {std::string(33, 'a'), {}, {}},
      {"he1lo", {"hello"}, {}},
      {"a", {"a"}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(MixedEnglishLexicon::suggestions(c.input, false, c.system), c.expected) << c.input;
}

TEST(MixedEnglishLexicon, SuggestedWordsTakeTheListsCasingAndStopAtFour) {
  const auto chat = MixedEnglishLexicon::suggestions("wechat", false, {});
  ASSERT_FALSE(chat.empty());
  EXPECT_EQ(chat.front(), "WeChat");
  const auto typed = MixedEnglishLexicon::suggestions("wecha", false, {});
  EXPECT_NE(std::find(typed.begin(), typed.end(), "WeChat"), typed.end());
  EXPECT_LE(MixedEnglishLexicon::suggestions("co", false, {"con", "cop", "cod", "cow", "coy"}).size(), 4u);
  EXPECT_EQ(MixedEnglishLexicon::suggestions("cop", false, {"cope", "copy", "copra", "cops", "copse", "coping"}).size(),
            4u);
}

TEST(MixedEnglishLexicon, ValidWords) {
  for (const std::string& word : std::vector<std::string>{"a", std::string(33, 'a'), "e-mail", "caf\xC3\xA9", ""})
    EXPECT_FALSE(MixedEnglishLexicon::validWord(word)) << word;
  for (const std::string& word : std::vector<std::string>{"WiFi", "ok", std::string(32, 'a')}) EXPECT_TRUE(MixedEnglishLexicon::validWord(word)) << word;
}

}  // namespace
}  // namespace quillix
