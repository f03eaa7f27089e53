#include "platform/spell/dictionary_word_forms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillix::spell {
namespace {

// Prefixes and suffixes with and without strips, a stem with a capital and
// one with a letter beyond ASCII.
constexpr std::string_view affixes =
    "SET UTF-8\n"
    "PFX U Y 1\n"
    "PFX U 0 un .\n"
    "PFX E Y 1\n"
    "PFX E e i e\n"
    "SFX S Y 2\n"
    "SFX S y ies [^aeiou]y\n"
    "SFX S 0 s [^y]\n"
    "SFX D Y 1\n"
    "SFX D e ed e\n"
    "SFX X Y 1\n"
    "SFX X t ion t\n";
constexpr std::string_view stems =
    "5\n"
    "try/S\n"
    "bake/DU\n"
    "Lock/US\n"
    "elect/EX\n"
    "caf\xC3\xA9/S\n";

TEST(DictionaryWordForms, EveryAffixedFormMayBeAWordAndOtherLettersAreNot) {
  const DictionaryWordForms forms(affixes, stems);
  ASSERT_TRUE(forms.narrows());
  struct Case {
    std::string word;
    bool mayBeWord;
  };
  const std::vector<Case> cases = {
      {"try", true},      {"tries", true},    {"bake", true},      {"baked", true},    {"unbake", true},
      {"unbaked", true},  {"lock", true},     {"locks", true},     {"unlock", true},   {"unlocks", true},
      {"elect", true},    {"ilect", true},    {"elecion", true},   {"ilecion", true},
      // stems' flags are their own: no "bakes", no "unlocked"
      {"bakes", false},   {"unlocked", false}, {"tryies", false},  {"bakeed", false},  {"unun", false},
      {"cafes", false},   {"ries", false},    {"eelect", false},   {"electi", false},  {"zzz", false},
      // not lower-case ASCII letters: hunspell decides
      {"Tries", true},    {"caf\xC3\xA9s", true}, {"try's", true}, {"", true},
  };
  for (const auto& c : cases) EXPECT_EQ(forms.mayAccept(c.word), c.mayBeWord) << c.word;
}

// Fronts of prefixed, suffixed and stripped forms may begin a word; a front
// that only a refused form would have may not.
TEST(DictionaryWordForms, FrontsAreThoseOfTheForms) {
  const DictionaryWordForms forms(affixes, stems);
  struct Case {
    std::string word;
    std::size_t possible;
  };
  const std::vector<Case> cases = {
      {"", 0},          {"t", 1},         {"tri", 3},       {"tries", 5},     {"triesx", 5},  {"trx", 2},
      {"unbaked", 7},   {"unbakedx", 7},  {"unb", 3},       {"ilec", 4},      {"ilecio", 6},  {"elecx", 4},
      {"bakes", 4},     {"unlocke", 6},   {"zzz", 0},       {"Tri", 3},       {"womenjin", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(forms.possibleFront(c.word), c.possible) << c.word;
    for (std::size_t length = 0; length <= c.word.size(); ++length)
      EXPECT_EQ(forms.mayBegin(c.word.substr(0, length)), length <= c.possible)
          << c.word.substr(0, length);
  }
}

TEST(DictionaryWordForms, LinesEndingInCarriageReturnsAndMorphologyFieldsKeepTheirForms) {
  const DictionaryWordForms forms("SFX S Y 1\r\nSFX S 0 s .\r\n", "2\r\ncat/S po:noun\r\ndog\tst:dog\r\n");
  for (const std::string word : {"cat", "cats", "dog"}) EXPECT_TRUE(forms.mayAccept(word)) << word;
  EXPECT_FALSE(forms.mayAccept("dogs"));
}

TEST(DictionaryWordForms, NoFormsRuleNothingOut) {
  EXPECT_FALSE(DictionaryWordForms().narrows());
  EXPECT_TRUE(DictionaryWordForms().mayAccept("zzz"));
  EXPECT_TRUE(DictionaryWordForms().mayBegin("zzz"));
  EXPECT_EQ(DictionaryWordForms().possibleFront("zzz"), 3u);
}

}  // namespace
}  // namespace quillix::spell
