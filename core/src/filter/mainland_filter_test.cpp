#include "filter/mainland_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quillix/bridge.h"

namespace quillix::mainland {
namespace {

struct TextCase {
  std::string text;
  bool allowed;
};

TEST(MainlandFilterText, AdmitsStandardCharactersAndNonChineseText) {
  const std::vector<TextCase> cases{
      {"", false},
      {"abc", true},
      {"123", true},
      {"，", true},
      {"你好", true},
      {"乾", true},
      {"ok后", true},
      {"かな😀", true},
      {"後", false},
      {"ok後", false},
      {"后後", false},
      {"\xE2\xBC\x80", false},          // U+2F00 Kangxi radical one
      {"\xE2\xBF\x95", false},          // U+2FD5
      {"\xE3\x84\x85", false},          // U+3105 Bopomofo B
      {"好\xF3\xA0\x84\x80", false},    // variation selector U+E0100
      {"\xF0\xA0\x80\x80", false},      // U+20000, not in the list
      {"\xEF\xA4\x80", false},          // U+F900 compatibility ideograph
  };
  for (const auto& c : cases) EXPECT_EQ(candidate_allowed(c.text), c.allowed) << c.text;
}

TEST(MainlandFilterText, RefusesMalformedUtf8) {
  const std::vector<std::string> malformed{
      "a\xFF",            "\xE4\xBD",         "\xC0\x80",         "\xE0\x80\x80", "\xED\xA0\x80",
      "\xF4\x90\x80\x80", "\x80",             "\xC2",             "\xE4\x41\xA0", "\xF8\x88\x80\x80\x80",
      "\xC1\xBF",         "\xF0\x8F\xBF\xBF",
  };
  for (const auto& text : malformed) EXPECT_FALSE(candidate_allowed(text)) << testing::PrintToString(text);
  // The largest values of each length still decode.
  EXPECT_TRUE(candidate_allowed("\x7F\xDF\xBF\xEF\xBF\xBF\xF4\x8F\xBF\xBF"));
}

struct ReadingCase {
  std::string text;
  std::string reading;
  bool allowed;
};

TEST(MainlandFilterReading, ChecksModernReadingsCharacterByCharacter) {
  const std::vector<ReadingCase> cases{
      {"乾", "qian", true},
      {"乾", "gan", false},
      {"乾", "QIAN", true},
      {"乾", "gan1", true},        // not plain pinyin: not checked
      {"乾", "g\xC4\x81n", true},  // tone mark: not checked
      {"乾", "gan qian", true},    // two syllables for one character
      {"乾", "", true},
      {"乾", " ' ", true},
      {"疟", "n\xC3\xBC\x65", true},
      {"疟", "N\xC3\x9C\x45", true},
      {"疟", "NUE", true},
      {"疟", "nue", true},
      {"疟", "nve", true},
      {"疟", "yao", true},
      {"疟", "lve", false},
      {"疟", "lue", false},
      {"疟", "\xC3", true},        // a lone lead byte ends the test
      {"万一", "mo yi", true},
      {"万一", "wan'yi", true},
      {"万一", "fang\tyi", false},
      {"么", "yao", true},
      {"长城", "zhang cheng", true},
      {"长大", "chang da", true},
      {"长", "zang", false},
      {"于是", "wu shi", false},
      // Readings whose tone sits on the ü keep it as "v".
      {"绿色", "lv se", true},
      {"吕", "lv", true},
      {"吕", "lu", false},
      {"驴", "lv", true},
      {"好", "hao", true},
      {"好", "anything", true},    // common characters are not restricted
      {"後", "hou", false},        // refused by the character list first
      {"\xC0\x80", "", false},
      // Syllables longer than any reading never match one, whatever their length.
      {"乾", "qianqianqianqianqianqian", false},
      {"好乾", "haohaohaohaohaohaohao qian", true},
      // A malformed character after a matching one still refuses the text.
      {"乾\xFF", "qian x", false},
      {"乾好\xE4\xBD", "gan hao", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(candidate_reading_allowed(c.text, c.reading), c.allowed) << c.text << " / " << c.reading;
  }
}

TEST(MainlandFilterBridge, RefusesNullPointersAndOtherwiseAgreesWithTheFilter) {
  EXPECT_EQ(qx_candidate_text_allowed(nullptr), 0);
  EXPECT_EQ(qx_candidate_text_allowed(""), 0);
  EXPECT_EQ(qx_candidate_text_allowed("ok后"), 1);
  EXPECT_EQ(qx_candidate_text_allowed("ok後"), 0);
  EXPECT_EQ(qx_candidate_text_allowed("\xC0\x80"), 0);
  EXPECT_EQ(qx_candidate_text_allowed("\xED\xA0\x80"), 0);
  EXPECT_EQ(qx_candidate_text_allowed("\xE2\xBC\x80"), 0);

  EXPECT_EQ(qx_candidate_reading_allowed("乾", nullptr), 0);
  EXPECT_EQ(qx_candidate_reading_allowed(nullptr, "qian"), 0);
  EXPECT_EQ(qx_candidate_reading_allowed("乾", ""), 1);
  EXPECT_EQ(qx_candidate_reading_allowed("乾", "qian"), 1);
  EXPECT_EQ(qx_candidate_reading_allowed("乾", "gan"), 0);
  EXPECT_EQ(qx_candidate_reading_allowed("疟", "nüe"), 1);
  EXPECT_EQ(qx_candidate_reading_allowed("疟", "lve"), 0);
}

}  // namespace
}  // namespace quillix::mainland
