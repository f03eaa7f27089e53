#include "platform/text/unicode.h"

#include <gtest/gtest.h>

#include "platform/text/text_error.h"
#include "platform/text/utf8.h"
#include "testing/expect_failure.h"

namespace quillix::text {
namespace {

TEST(Unicode, NfcComposesAndKeepsComposedText) {
  EXPECT_EQ(nfc("e\xCC\x81"), "\xC3\xA9");               // e + combining acute → é
  EXPECT_EQ(nfc("\xE2\x84\xAB"), "\xC3\x85");            // ANGSTROM SIGN → Å
  EXPECT_EQ(nfc("\xEF\xA4\x80"), "\xE8\xB1\x88");        // CJK compatibility ideograph F900 → 8C48
  EXPECT_EQ(nfc("\xE5\xA2\xA8\xE8\x88\x9F"), "\xE5\xA2\xA8\xE8\x88\x9F");
  EXPECT_FAILURE(nfc("\xFF"), TextError::invalidUtf8);
}

TEST(Unicode, LowerCasingIsLocaleFree) {
  EXPECT_EQ(lowercased("MING TIAN"), "ming tian");
  EXPECT_EQ(lowercased("Zh'Ong @[`{~"), "zh'ong @[`{~");
  EXPECT_EQ(lowercased("I"), "i");                       // never the dotless Turkish form
  EXPECT_EQ(lowercased("\xC3\x9C"), "\xC3\xBC");         // Ü → ü
  EXPECT_EQ(lowercased("\xE5\xA2\xA8" "A"), "\xE5\xA2\xA8" "a");
  EXPECT_FAILURE(lowercased("A\xC0"), TextError::invalidUtf8);
}

TEST(Unicode, TrimmingRemovesWhiteSpaceAndLineBreaksAtTheEndsOnly) {
  EXPECT_EQ(trimmedWhiteSpace(" hao\n"), "hao");
  EXPECT_EQ(trimmedWhiteSpace("\t\r\n\xE3\x80\x80ni hao\xC2\xA0 "), "ni hao");  // ideographic and no-break spaces
  EXPECT_EQ(trimmedWhiteSpace(" \n "), "");
  EXPECT_EQ(trimmedWhiteSpace("\xE4\xBD\xA0"), "\xE4\xBD\xA0");
  EXPECT_FAILURE(trimmedWhiteSpace(" \xFF"), TextError::invalidUtf8);
}

TEST(Unicode, ContainmentIgnoresCaseAndComposition) {
  struct Case {
    const char* text;
    const char* query;
    bool contained;
  };
  const Case cases[] = {
      {"ni hao", "hao", true},
      {"HAO\xE7\x9A\x84", "hao", true},
      {"ni hao", "HaO", true},
      {"Stra\xC3\x9F" "e", "STRASSE", true},  // full case folding: ß is ss
      {"caf\xC3\xA9", "CAFE\xCC\x81", true},  // é composed and decomposed
      {"ni hao", "hao ", false},
      {"ni", "nihao", false},
      {"anything", "", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(containsIgnoringCase(c.text, c.query), c.contained) << c.text << " / " << c.query;
  }
}

TEST(Unicode, GraphemeClustersAreWhatReadersCount) {
  const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
  const std::string flag = "\xF0\x9F\x87\xA8\xF0\x9F\x87\xB3";
  const std::string text = "e\xCC\x81" + family + flag + "\xE5\xA2\xA8\r\n";
  EXPECT_EQ(graphemes(text), (std::vector<std::string>{"e\xCC\x81", family, flag, "\xE5\xA2\xA8", "\r\n"}));
  EXPECT_EQ(graphemeCount(text), 5u);
  EXPECT_EQ(graphemeCount(""), 0u);
  EXPECT_FAILURE(graphemeCount("\xED\xA0\x80"), TextError::invalidUtf8);
}

// ASCII and ideographs are cut without the break iterator: a scalar that
// joins its neighbour must still send the text to it.
TEST(Unicode, TextOfLoneScalarsIsCutLikeAnyOther) {
  const std::string ideographs = "\xE5\xA2\xA8\xE8\x88\x9F\xF0\xA0\x80\x80\xE3\x90\x80";  // 墨舟𠀀㐀
  EXPECT_EQ(graphemes(ideographs),
            (std::vector<std::string>{"\xE5\xA2\xA8", "\xE8\x88\x9F", "\xF0\xA0\x80\x80", "\xE3\x90\x80"}));
  const std::vector<std::pair<std::string, std::size_t>> counts = {
      {"ni hao", 6},          {"a\r\nb", 3},           {"\r\n\r\n", 2},     {"\r\r\n", 2},
      {"\n\r", 2},            {"\t'\x7F", 3},          {ideographs, 4},       {"\xE5\xA2\xA8\xCC\x81" "a", 2},
      {"a\xEF\xB8\x8F", 1},    {"\xE5\xA2\xA8\xE2\x80\x8D\xE8\x88\x9F", 2}};
  for (const auto& [text, count] : counts) EXPECT_EQ(graphemeCount(text), count) << text;
}

// The scalar rule must agree with the cluster boundaries themselves after an
// ordinary character, for every scalar.
TEST(Unicode, ContinuingScalarsAreThoseThatJoinTheCharacterBefore) {
  for (char32_t scalar = 0; scalar <= 0x10FFFF; ++scalar) {
    if (scalar >= 0xD800 && scalar <= 0xDFFF) continue;
    const std::string text = "#" + utf8(std::u32string(1, scalar));
    ASSERT_EQ(continuesCharacter(scalar), graphemeCount(text) == 1) << std::hex << std::uint32_t(scalar);
  }
}

TEST(Unicode, CompositionCheckAgreesWithComposing) {
  for (std::string_view text : {"", "abc", "\xC3\xA9", "e\xCC\x81", "\xE2\x84\xAB", "\xF0\x9D\x85\xA0", "\xE5\xA2\xA8"}) {
    EXPECT_EQ(isNfc(text), nfc(text) == text) << text;
  }
  EXPECT_FAILURE(isNfc("\xFF"), TextError::invalidUtf8);
  // Composition can triple a text: U+1D160 is excluded from composing.
  EXPECT_EQ(nfc("\xF0\x9D\x85\xA0").size(), 12u);
}

TEST(Unicode, GeneralCategories) {
  EXPECT_EQ(generalCategory(U'A'), GeneralCategory::uppercaseLetter);
  EXPECT_EQ(generalCategory(U'\u58A8'), GeneralCategory::otherLetter);
  EXPECT_EQ(generalCategory(U'\u0301'), GeneralCategory::nonspacingMark);
  EXPECT_EQ(generalCategory(U'7'), GeneralCategory::decimalNumber);
  EXPECT_EQ(generalCategory(U'\u3002'), GeneralCategory::otherPunctuation);
  EXPECT_EQ(generalCategory(U'\u300C'), GeneralCategory::openPunctuation);
  EXPECT_EQ(generalCategory(U' '), GeneralCategory::spaceSeparator);
  EXPECT_EQ(generalCategory(U'\u200D'), GeneralCategory::format);
  EXPECT_EQ(generalCategory(U'\U0001F600'), GeneralCategory::otherSymbol);
  EXPECT_EQ(generalCategory(U'\uE000'), GeneralCategory::privateUse);
  EXPECT_EQ(generalCategory(char32_t(0x0378)), GeneralCategory::unassigned);
  EXPECT_EQ(generalCategory(U'\n'), GeneralCategory::control);
}

TEST(Unicode, LetterAndNumberProperties) {
  struct Case {
    char32_t scalar;
    bool alphabetic;
    NumericType numeric;
  };
  for (const Case& c : {
           Case{U'a', true, NumericType::none},
           Case{U'\u58A8', true, NumericType::none},      // Han
           Case{U'\u3042', true, NumericType::none},      // hiragana
           Case{U'\u4E09', true, NumericType::numeric},   // 三: a Han numeral is both
           Case{U'7', false, NumericType::decimal},
           Case{U'\uFF17', false, NumericType::decimal},  // full-width 7
           Case{U'\u00B2', false, NumericType::digit},    // superscript two
           Case{U'\u00BD', false, NumericType::numeric},  // one half
           Case{U'\u2167', true, NumericType::numeric},   // Roman numeral eight
           Case{U'\u3002', false, NumericType::none},
           Case{U'\uFF1A', false, NumericType::none},
           Case{U' ', false, NumericType::none},
           Case{U'\U0001F600', false, NumericType::none},
       }) {
    EXPECT_EQ(isAlphabetic(c.scalar), c.alphabetic) << std::hex << static_cast<std::uint32_t>(c.scalar);
    EXPECT_EQ(numericType(c.scalar), c.numeric) << std::hex << static_cast<std::uint32_t>(c.scalar);
  }
}

TEST(Unicode, LatinLettersWithoutDiacritics) {
  struct Case {
    std::string text;
    std::string latin;
    std::string plain;
  };
  for (const auto& c : {
           Case{"\xE4\xBD\xA0\xE5\xA5\xBD", "n\xC7\x90 h\xC7\x8Eo", "ni hao"},  // 你好: tones, then none
           Case{"caf\xC3\xA9", "caf\xC3\xA9", "cafe"},
           Case{"\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0", "Moskva", "Moskva"},  // Москва
           Case{"plain", "plain", "plain"},
       }) {
    EXPECT_EQ(latinTransliteration(c.text), c.latin) << c.text;
    EXPECT_EQ(withoutDiacritics(c.latin), c.plain) << c.text;
  }
  EXPECT_EQ(latinTransliteration(""), std::nullopt);
  EXPECT_EQ(nfd("\xC3\xBC"), "u\xCC\x88");
  EXPECT_FAILURE(nfd("\xFF"), TextError::invalidUtf8);
}

}  // namespace
}  // namespace quillix::text
