#include "app/services/candidate_glyph_support.h"

#include <gtest/gtest.h>

#include <thread>

#include "app/services/candidate_visibility_page.h"
#include "testing/test_fonts.h"

namespace quillix {
namespace {

class GlyphSupport : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::useTestFonts(); }
  // The cache is the process's; earlier cases filled it.
  void SetUp() override { CandidateGlyphSupport::clearCache(); }
};

// A character of CJK Extension B, which neither test font has.
const std::string kUncovered = "\U00020000";

TEST_F(GlyphSupport, TheTestFontsLeaveTheUncoveredCharacterUncovered) {
  const glyphs::FontCoverage& font = CandidateGlyphSupport::candidateFont();
  EXPECT_FALSE(font.covers(U'\U00020000'));
  EXPECT_TRUE(font.covers(U'你'));
  EXPECT_TRUE(font.covers(U'a'));
}

TEST_F(GlyphSupport, ATextIsSupportedUnlessEmptyOrHoldingAVisibleUncoveredScalar) {
  struct Case {
    std::string text;
    bool supported;
  };
  const Case cases[] = {
      {"", false},
      {"你好abc", true},
      {kUncovered, false},
      {"你好" + kUncovered, false},
      {kUncovered + "你好", false},
      {"你\u200D好", true},           // zero-width joiner: a format character
      {"好\uFE0F", true},             // variation selector
      {"好\U000E0100", true},         // variation selector supplement
      {" 你 ", true},
      {"\u3000你\u2028\u2029", true},  // ideographic space, line and paragraph separators
      {"\t你\n", true},
      {"\u200B", true},  // only invisible scalars
      {"\uE000", false},  // private use is visible and covered by neither
      {"e\u0301", true},
      {"\xC3\x28", false},  // not UTF-8
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CandidateGlyphSupport::supports(c.text), c.supported) << c.text;
    EXPECT_EQ(CandidateGlyphSupport::supports(c.text, CandidateGlyphSupport::candidateFont()), c.supported);
  }
}

TEST_F(GlyphSupport, ASecondCallForTheSameTextAsksTheFontsNothingUntilTheCacheIsCleared) {
  const glyphs::FontCoverage& font = CandidateGlyphSupport::candidateFont();
  std::uint64_t start = font.lookups();
  EXPECT_TRUE(CandidateGlyphSupport::supports("你好abc"));
  std::uint64_t afterFirst = font.lookups();
  EXPECT_GT(afterFirst, start);
  EXPECT_TRUE(CandidateGlyphSupport::supports("你好abc"));
  EXPECT_EQ(font.lookups(), afterFirst);
  CandidateGlyphSupport::clearCache();
  EXPECT_TRUE(CandidateGlyphSupport::supports("你好abc"));
  EXPECT_GT(font.lookups(), afterFirst);
  // The font's answer without the cache asks every time.
  std::uint64_t before = font.lookups();
  CandidateGlyphSupport::supports("你好abc", font);
  EXPECT_GT(font.lookups(), before);
}

TEST_F(GlyphSupport, ThreadsMayAskAtOnce) {
  std::vector<std::thread> askers;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 6; ++t) {
    askers.emplace_back([&, t] {
      for (int i = 0; i < 300; ++i) {
        std::string text = "字" + std::to_string((i + t) % 700);
        if (!CandidateGlyphSupport::supports(text)) wrong++;
        if (CandidateGlyphSupport::supports(text + kUncovered)) wrong++;
        if (i % 100 == 0) CandidateGlyphSupport::clearCache();
      }
    });
  }
  for (std::thread& asker : askers) asker.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(CandidateVisibilityPage, TheEmptyPageHasNoRowsOffsetZeroAndIsNotExhausted) {
  CandidateVisibilityPage<std::string> page;
  EXPECT_TRUE(page.rows.empty());
  EXPECT_EQ(page.sourceOffset, 0);
  EXPECT_FALSE(page.exhausted);
  EXPECT_EQ(page, CandidateVisibilityPage<std::string>{});
}

}  // namespace
}  // namespace quillix
