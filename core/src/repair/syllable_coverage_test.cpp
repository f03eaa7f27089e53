#include "repair/syllable_coverage.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "text/pinyin_syllables.h"

namespace quillix::pinyin {
namespace {

TEST(SyllableCoverage, CanonicalSyllablesAndFullForms) {
  const std::vector<std::pair<std::string, std::string>> canonical{
      {"l\xC3\xBC" "e", "lve"}, {"Nue", "nve"}, {"L\xC3\x9C" "E", "l\xC3\x9C" "e"}, {"luer", "luer"},
      {"ZHANG", "zhang"},      {"\xC3", "\xC3"}, {"", ""},                        {"nve", "nve"},
  };
  for (const auto& [text, expected] : canonical) EXPECT_EQ(canonical_syllable(text), expected) << text;
  EXPECT_EQ(full_forms("l\xC3\xBC" "e"), (std::vector<std::string>{"lve", "lue"}));
  EXPECT_EQ(full_forms("NUE"), (std::vector<std::string>{"nve", "nue"}));
  EXPECT_EQ(full_forms("zhang"), (std::vector<std::string>{"zhang"}));
}

TEST(SyllableCoverage, FullSpellings) {
  struct Case {
    std::string typed;
    std::string reading;
    bool full;
  };
  const std::vector<Case> cases{
      {"ni'hao", "ni hao", true},
      {"nihao", "Ni'Hao", true},
      {"nh", "ni hao", false},
      {"nihaoma", "ni hao", false},
      {"lue", "l\xC3\xBC" "e", true},
      {"lve", "l\xC3\xBC" "e", true},
      {"xian", "xi an", true},
      {"", "ni", false},
      {"ni", "", false},
      {std::string(128, 'a'), std::string(128, 'a'), true},
      {std::string(129, 'a'), std::string(129, 'a'), false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_full_spelling(c.typed, c.reading), c.full) << c.typed << " / " << c.reading;
}

TEST(SyllableCoverage, CoverageWithAbbreviations) {
  struct Case {
    std::string typed;
    std::string reading;
    int abbreviations;
    bool covered;
  };
  std::string syllables33;
  for (int i = 0; i < 33; ++i) syllables33 += "a ";
  const std::vector<Case> cases{
      {"nh", "ni hao", 2, true},
      {"nh", "ni hao", 1, false},
      {"zhg", "zhong guo", 2, true},
      {"zhg", "zhong guo", 1, false},
      {"nihaom", "ni hao ma", 1, true},
      {"nihaom", "ni hao ma", 0, false},
      {"nihaoma", "ni hao ma", 0, true},
      {"nihaomaa", "ni hao ma", 5, false},
      {"nv", "n\xC3\xBC", 0, true},
      {"ni'h", "ni hao", 1, true},
      {std::string(97, 'a'), "a", 100, false},
      {"aaa", syllables33, 100, false},
      {"", "ni", 5, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(covers(c.typed, c.reading, c.abbreviations), c.covered)
        << c.typed << " / " << c.reading << " / " << c.abbreviations;
  }
}

TEST(SyllableCoverage, ConsumedPrefix) {
  struct Case {
    std::string typed;
    std::string reading;
    bool nineKey;
    int consumed;
  };
  const std::vector<Case> cases{
      {"nihaoma", "ni hao", false, 5},
      {"ni'hao", "ni hao", false, -1},
      {"64426", "ni hao", true, 5},
      {"nihao", "ni hao", false, 5},
      {"nih", "ni hao", false, 3},     // the last syllable still being typed
      {"zhguo", "zhong guo", false, 5},
      {"zhgguo", "zhong guo", false, 3},  // the largest position reached
      {"nihao", "ni hao ma", false, -1},  // nothing left for ma
      {"nihao", "n\xC3\xBC", false, -1},  // not a-z in the reading
      {"nihao", "ni hao", true, -1},    // letters with the nine-key flag
      {"64426", "ni hao", false, -1},   // digits without it
      {"", "ni", false, -1},
      {"ni", "", false, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(consumed_prefix(c.typed, c.reading, c.nineKey), c.consumed) << c.typed << " / " << c.reading;
  }
}

TEST(SyllableCoverage, NativeConsumptionIsPreservedWhenTheLeftoverBeginsASyllable) {
  const std::set<std::string> syllables(pinyin_syllables.begin(), pinyin_syllables.end());
  EXPECT_TRUE(preserves_native_consumption("xianz", "xian", syllables));
  EXPECT_FALSE(preserves_native_consumption("xianz", "xian", {"xian", "an"}));
  EXPECT_FALSE(preserves_native_consumption("xiana", "xian", syllables));  // a is a syllable itself
  EXPECT_TRUE(preserves_native_consumption("nih", "ni hao", syllables));   // covered outright
  EXPECT_FALSE(preserves_native_consumption("qq", "ni", syllables));       // consumes nothing
}

TEST(SyllableCoverage, JoinedRepairReading) {
  EXPECT_EQ(bridge::joined_repair_reading("ni hao"), "nihao");
  EXPECT_EQ(bridge::joined_repair_reading("Ni'Hao"), "nihao");
  EXPECT_EQ(bridge::joined_repair_reading(" ' "), "");
}

}  // namespace
}  // namespace quillix::pinyin
