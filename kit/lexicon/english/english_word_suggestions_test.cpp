#include "kit/lexicon/english/english_word_suggestions.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quillix {
namespace {

using Words = std::vector<std::string>;

TEST(EnglishWordSuggestions, CorrectionCosts) {
  struct Case {
    std::string typed;
    std::string word;
    std::optional<double> cost;
  };
  const std::vector<Case> cases = {
      {"teh", "the", 0.65},        // exchanged neighbours
      {"helo", "hello", 0.55},     // a doubled letter typed once
      {"helllo", "hello", 0.55},   // a doubled key press
      {"tge", "the", 0.55},        // g and h are neighbouring keys
      {"tpe", "the", std::nullopt},  // 1.25, beyond the bound of three letters
      {"hpllo", "hello", 1.25},    // within the bound of five letters
      {"gwllo", "hello", 1.1},     // two substitutions: four letters unshared, at the edge of two edits
      {"hellp", "hello", 0.55},    // a substitution into a letter the word repeats
      {"the", "the", std::nullopt},  // identical
      {"hel", "hello", std::nullopt},  // two insertions, beyond a budget of one
      {"hel", "hellos", std::nullopt},  // three letters longer
      {"he1", "hel", std::nullopt},
      {"hel", "He", std::nullopt},
      {"ab", "abc", std::nullopt},  // too few typed letters
      {"abcdef", "bacdfe", 1.3},    // two exchanges within a budget of two
      {"abcd", "bacdfe", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto cost = EnglishWordSuggestions::correctionCost(c.typed, c.word);
    ASSERT_EQ(cost.has_value(), c.cost.has_value()) << c.typed << " " << c.word;
    if (cost) {
      EXPECT_DOUBLE_EQ(*cost, *c.cost) << c.typed << " " << c.word;
    }
  }
}

TEST(EnglishWordSuggestions, RefusedPrefixesGiveNothing) {
  for (const std::string& prefix : std::vector<std::string>{"h", std::string(49, 'a'), "he1", "", "h\xC3\xA9l"})
    EXPECT_TRUE(EnglishWordSuggestions::suggestions(prefix, {"hello"}, {"hello"}, 4).empty()) << prefix;
  EXPECT_TRUE(EnglishWordSuggestions::suggestions("hel", {"hello"}, {}, 0).empty());
}

TEST(EnglishWordSuggestions, TwoLettersCompleteButNeverCorrect) {
  EXPECT_EQ(EnglishWordSuggestions::suggestions("qz", {"qzx"}, {"qa"}, 4), Words{"qzx"});
}

TEST(EnglishWordSuggestions, CasingFollowsThePrefix) {
  struct Case {
    std::string prefix;
    Words expected;
  };
  const std::vector<Case> cases = {
      {"Hel", {"Hello", "Help"}},
      {"HEL", {"HELLO", "HELP"}},
      {"hel", {"hello", "help"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(EnglishWordSuggestions::suggestions(c.prefix, {"HeLLo"}, {}, 2), c.expected) << c.prefix;
}

TEST(EnglishWordSuggestions, CompletionsAndCorrectionsInterleaveByLimit) {
  const Words completions = {"thence", "thesis", "thespian", "thews"};
  const Words guesses = {"tge", "tie", "toe"};
  // Limit 1: the first completion when there is one, else the best correction.
  EXPECT_EQ(EnglishWordSuggestions::suggestions("the", completions, guesses, 1), Words{"thence"});
  EXPECT_EQ(EnglishWordSuggestions::suggestions("thw", {}, {"tax", "the"}, 1), Words{"the"});
  // Limit 5: three completions, the corrections within 0.6 of the best, the
  // other completions.
  const auto five = EnglishWordSuggestions::suggestions("the", completions, guesses, 5);
  ASSERT_EQ(five.size(), 5u);
  EXPECT_EQ(Words(five.begin(), five.begin() + 3), (Words{"thence", "thesis", "thespian"}));
  EXPECT_EQ(five[3], "tge");
}

TEST(EnglishWordSuggestions, AWordIsSuggestedOnceAndNeverThePrefixItself) {
  const auto words = EnglishWordSuggestions::suggestions("helo", {"helot", "Helo"}, {"helot", "hello", "HELO"}, 10);
  EXPECT_EQ(std::count(words.begin(), words.end(), "helot"), 1);
  EXPECT_EQ(std::count(words.begin(), words.end(), "helo"), 0);
  EXPECT_EQ(words.front(), "helot");
  EXPECT_LE(EnglishWordSuggestions::suggestions("co", {}, {}, 100).size(), 24u);
}

}  // namespace
}  // namespace quillix
