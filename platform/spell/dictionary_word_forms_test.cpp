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

TEST(DictionaryWordForms, LinesEndingInCarriageReturnsAndMorphologyFieldsKeepTheirForms) {
  const DictionaryWordForms forms("SFX S Y 1\r\nSFX S 0 s .\r\n", "2\r\ncat/S po:noun\r\ndog\tst:dog\r\n");
  for (const std::string word : {"cat", "cats", "dog"}) EXPECT_TRUE(forms.mayAccept(word)) << word;
  EXPECT_FALSE(forms.mayAccept("dogs"));
}

TEST(DictionaryWordForms, NoFormsRuleNothingOut) {
  EXPECT_FALSE(DictionaryWordForms().narrows());
  EXPECT_TRUE(DictionaryWordForms().mayAccept("zzz"));
}

}  // namespace
}  // namespace quillix::spell
