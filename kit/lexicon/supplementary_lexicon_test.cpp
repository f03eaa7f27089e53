#include "kit/lexicon/supplementary_lexicon.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quillix {
namespace {

using Pairs = std::vector<SupplementaryLexicon::Pair>;

std::vector<std::string> textsOf(const std::vector<SupplementaryLexicon::Entry>& entries) {
  std::vector<std::string> texts;
  for (const auto& entry : entries) texts.push_back(entry.text);
  return texts;
}

TEST(SupplementaryLexicon, Triggers) {
  struct Case {
    std::string input;
    std::optional<std::string> trigger;
  };
  const std::vector<Case> cases = {
      {"n\xC3\xBC", "nv"},                       // ü
      {"nu\xCC\x88", "nv"},                      // u and a combining diaeresis
      {"Caf\xC3\xA9  Cr\xC3\xA8me", "cafe creme"},  // accents dropped, spaces collapsed
      {"\xE4\xBD\xA0\xE5\xA5\xBD", "ni hao"},    // 你好
      {"xi'an", "xi an"},
      {"'ni''hao'", "ni hao"},
      {"a", std::nullopt},                       // one letter
      {"ab1", std::nullopt},
      {"ni-hao", std::nullopt},
      {std::string(64, 'a'), std::string(64, 'a')},
      {std::string(65, 'a'), std::nullopt},
      {"   ", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(SupplementaryLexicon::trigger(c.input), c.trigger) << c.input;
}

TEST(SupplementaryLexicon, OnlyTheFirst4096PairsAreRead) {
  Pairs pairs;
  for (int i = 0; i < 5000; ++i) pairs.push_back({"ab", "t" + std::to_string(i)});
  pairs[10].text.clear();  // refused, and not replaced by a later pair
  const SupplementaryLexicon lexicon(pairs);
  EXPECT_EQ(lexicon.entries().size(), 4095u);
  EXPECT_EQ(lexicon.entries().back().text, "t4095");
}

TEST(SupplementaryLexicon, RefusedPairs) {
  const Pairs pairs = {
      {"", "x"},
      {std::string(129, 'a'), "x"},
      {std::string(128, 'a') , "long input"},  // a trigger longer than 64
      {"ab", ""},
      {"ab", std::string(257, 'x')},
      {"ab", std::string(256, 'y')},
      {"ab", "tab\there"},
      {"ab", "line\nfeed"},
      {"ab", "bell\x07"},
      {"ab", "return\r"},
      {"ab", "joiner\xE2\x80\x8D"},
      {"ab", "tab\there"},  // the same trigger and text again
      {"a b", "tab\there"},  // a trigger of other pieces
      {"ab", "\xFF"},
  };
  const SupplementaryLexicon lexicon(pairs);
  std::vector<std::string> texts;
  for (const auto& entry : lexicon.entries()) texts.push_back(entry.trigger + "|" + entry.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"ab|" + std::string(256, 'y'), "ab|tab\there", "ab|line\nfeed",
                                              "a b|tab\there"}));
}

TEST(SupplementaryLexicon, LetterLookupIgnoresApostrophesSpacesAndCase) {
  const SupplementaryLexicon lexicon({{"ni hao", "first"}, {"nihao", "second"}, {"ni", "other"}});
  for (const std::string input : {"nihao", "ni'hao", "NI HAO", "'Ni'Hao'"})
    EXPECT_EQ(textsOf(lexicon.matches(input, false)), (std::vector<std::string>{"first", "second"})) << input;
  EXPECT_TRUE(lexicon.matches("niha", false).empty());
  EXPECT_TRUE(lexicon.matches("' '", false).empty());
}

TEST(SupplementaryLexicon, DigitLookupKeepsLeadingLetterSegments) {
  // ni hao and mi hao share the keypad code 64426.
  const SupplementaryLexicon lexicon({{"ni hao", "ni"}, {"mi hao", "mi"}, {"nihao", "joined"}});
  EXPECT_EQ(textsOf(lexicon.matches("64426", true)), (std::vector<std::string>{"ni", "mi", "joined"}));
  EXPECT_EQ(textsOf(lexicon.matches("ni'426", true)), (std::vector<std::string>{"ni"}));
  EXPECT_EQ(textsOf(lexicon.matches("mi'hao", true)), (std::vector<std::string>{"mi"}));
  EXPECT_TRUE(lexicon.matches("6442", true).empty());
  EXPECT_TRUE(lexicon.matches("64426", false).empty());
}

TEST(SupplementaryLexicon, AtMost16Matches) {
  Pairs pairs;
  for (int i = 0; i < 20; ++i) pairs.push_back({"ab", std::to_string(i)});
  const SupplementaryLexicon lexicon(pairs);
  EXPECT_EQ(lexicon.matches("ab", false).size(), 16u);
  EXPECT_EQ(lexicon.matches("22", true).size(), 16u);
  EXPECT_EQ(lexicon.matches("ab", false).back().text, "15");
}

TEST(SupplementaryLexicon, AnEmptyLexiconFindsNothing) {
  const SupplementaryLexicon empty;
  EXPECT_TRUE(empty.matches("nihao", false).empty());
  EXPECT_TRUE(empty.matches("64426", true).empty());
}

}  // namespace
}  // namespace quillix
