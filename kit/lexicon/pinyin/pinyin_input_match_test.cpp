#include "kit/lexicon/pinyin/pinyin_input_match.h"

#include <gtest/gtest.h>

#include <climits>

namespace quillix {
namespace {

std::string syllables(const char* syllable, int count) {
  std::string reading;
  for (int i = 0; i < count; ++i) reading += (i ? " " : "") + std::string(syllable);
  return reading;
}

TEST(PinyinInputMatch, CanonicalSyllables) {
  struct Case {
    const char* syllable;
    const char* canonical;
  };
  for (const Case& c : {Case{"LÜE", "lve"}, Case{"nue", "nve"}, Case{"lü", "lv"}, Case{"Nü", "nv"},
                        Case{"lue2", "lue2"}, Case{"xlue", "xlue"}, Case{"ZHONG", "zhong"},
                        Case{"lu\xCC\x88" "e", "lve"}}) {  // u with a combining diaeresis
    EXPECT_EQ(PinyinInputMatch::canonicalSyllable(c.syllable), c.canonical) << c.syllable;
  }
}

TEST(PinyinInputMatch, FullSpelling) {
  struct Case {
    const char* input;
    const char* reading;
    bool full;
  };
  const Case cases[] = {
      {"lue", "lüe", true},      {"lve", "lüe", true},         {"xi'an", "xi an", true},  {"xian", "xi an", true},
      {"xia", "xi an", false},   {"NiHao", "ni hao", true},    {"nihao", "ni'hao", true}, {"nih", "ni hao", false},
      {"nihao", " ni  hao ", true}, {"nüe", "nve", true},      {"", "ni", false},         {"'", "ni", false},
      {"ni", "", false},         {"ni", "' ", false},          {"nihaoma", "ni hao", false},
      {"nvelve", "nue lue", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PinyinInputMatch::isFullSpelling(c.input, c.reading), c.full) << c.input << " / " << c.reading;
  }
  EXPECT_TRUE(PinyinInputMatch::isFullSpelling(std::string(128, 'a'), syllables("a", 128)));
  EXPECT_FALSE(PinyinInputMatch::isFullSpelling(std::string(129, 'a'), syllables("a", 129)));
}

TEST(PinyinInputMatch, CoverageCountsAbbreviatedSyllables) {
  struct Case {
    const char* input;
    const char* reading;
    int allowance;
    bool covered;
  };
  const Case cases[] = {
      {"xa", "xi an", 2, true},          {"xa", "xi an", 1, false},         {"zhg", "zhong guo", 2, true},
      {"zhg", "zhong guo", 1, false},    {"zhongguo", "zhong guo", 0, true}, {"zg", "zhong guo", 2, true},
      {"zhongg", "zhong guo", 1, true},  {"zhonggu", "zhong guo", 1, true}, {"zhonggu", "zhong guo", 0, false},
      {"zhgg", "zhong guo", 5, false},   {"nh", "Ni Hao", 2, true},         {"lve", "lüe", 0, true},
      {"", "ni", 9, false},              {"ni", "", 9, false},              {"nihaox", "ni hao", 9, false},
      {"ni", "ni hao", 9, false},        // the last syllable is not typed at all
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PinyinInputMatch::covers(c.input, c.reading, c.allowance), c.covered)
        << c.input << " / " << c.reading << " / " << c.allowance;
  }
  EXPECT_TRUE(PinyinInputMatch::covers(std::string(32, 'a'), syllables("a", 32), 0));
  EXPECT_FALSE(PinyinInputMatch::covers(std::string(33, 'a'), syllables("a", 33), INT_MAX));
  EXPECT_TRUE(PinyinInputMatch::covers(std::string(96, 'a'), syllables("aaa", 32), 0));
  EXPECT_FALSE(PinyinInputMatch::covers(std::string(97, 'a'), syllables("aaaa", 25), INT_MAX));
}

TEST(PinyinInputMatch, ConsumedPrefix) {
  struct Case {
    const char* input;
    const char* reading;
    bool nineKey;
    std::optional<std::size_t> consumed;
  };
  const Case cases[] = {
      {"nihaoma", "ni hao", false, 5},
      {"nih", "ni hao", false, 3},
      {"ni'hao", "ni hao", false, std::nullopt},
      {"6442", "ni hao", true, 4},
      {"64426", "ni hao", true, 5},
      {"644266", "ni hao", true, 5},
      {"nhma", "ni hao", false, 2},
      {"zhgr", "zhong guo", false, 3},
      {"NIHAO", "Ni Hao", false, 5},
      {"nihao", "ni hao", true, std::nullopt},  // letters in nine-key mode
      {"6442", "ni hao", false, std::nullopt},  // digits in pinyin mode
      {"lue", "lue", false, 3},
      {"lve", "lue", false, 3},
      {"lv", "lü", false, std::nullopt},       // a reading with ü is no match
      {"mahao", "ni hao", false, std::nullopt},
      {"", "ni", false, std::nullopt},
      {"ni", "", false, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PinyinInputMatch::consumedPrefix(c.input, c.reading, c.nineKey), c.consumed)
        << c.input << " / " << c.reading;
  }
  EXPECT_EQ(PinyinInputMatch::consumedPrefix(std::string(128, 'a'), syllables("a", 64), false), 64u);
  EXPECT_EQ(PinyinInputMatch::consumedPrefix(std::string(129, 'a'), "a", false), std::nullopt);
  EXPECT_EQ(PinyinInputMatch::consumedPrefix("a", syllables("a", 65), false), std::nullopt);
}

TEST(PinyinInputMatch, PriorityTiers) {
  struct Case {
    const char* input;
    const char* reading;
    bool corrected;
    int tier;
  };
  const Case cases[] = {
      {"nihao", "ni hao", false, 3},
      {"nihao", "ni hao", true, 1},     // corrected even when fully spelled
      {"nh", "ni hao", false, 2},
      {"nihaox", "ni hao", false, 0},
      {"'''", "ni hao", false, 0},
      {"", "ni hao", true, 0},
      {"ni3", "ni hao", false, 0},
      {"zhgrmgh", "zhong guo ren min gong he", false, 2},  // no vowel: any number of abbreviations
      {"zhonghg", "zhong hua guo", false, 0},             // a vowel: one abbreviation only
      {"zhonghu", "zhong hua", false, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PinyinInputMatch::candidatePriority(c.input, c.reading, c.corrected), c.tier)
        << c.input << " / " << c.reading;
  }
}

}  // namespace
}  // namespace quillix
