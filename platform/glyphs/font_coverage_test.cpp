#include "platform/glyphs/font_coverage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "testing/test_fonts.h"

namespace quillix::glyphs {
namespace {

class Coverage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::useTestFonts(); }
};

TEST_F(Coverage, TheChainStartsWithTheBestMatchAndFallsBackToTheCjkFont) {
  FontCoverage font("system-ui", 15);
  ASSERT_FALSE(font.chain().empty());
  EXPECT_EQ(font.chain().front(), "DejaVu Sans");
  EXPECT_NE(std::find(font.chain().begin(), font.chain().end(), "WenQuanYi Micro Hei"), font.chain().end());
}

TEST_F(Coverage, AScalarIsCoveredWhenAnyFontOfTheChainHasIt) {
  FontCoverage font("system-ui", 15);
  struct Case {
    char32_t scalar;
    bool covered;
  };
  const Case cases[] = {
      {U'a', true},       {U'é', true},        {U'你', true},  {U'，', true},
      {U'\u0416', true},  // Cyrillic, from DejaVu
      {U'\U00020000', false},  // CJK Extension B: in neither font
      {U'\uE000', false},      // private use
      {U'\U0010FFFF', false},
  };
  for (const Case& c : cases) EXPECT_EQ(font.covers(c.scalar), c.covered) << std::hex << std::uint32_t(c.scalar);
  EXPECT_EQ(font.lookups(), std::size(cases));
}

TEST_F(Coverage, AnUnknownFamilyStillFallsBackToTheConfiguredFonts) {
  FontCoverage font("No Such Family", 12);
  EXPECT_TRUE(font.covers(U'a'));
  EXPECT_TRUE(font.covers(U'好'));
}

TEST_F(Coverage, ManyThreadsMayAskAtOnce) {
  FontCoverage font("system-ui", 15);
  std::vector<std::thread> readers;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 6; ++t) {
    readers.emplace_back([&] {
      for (char32_t c = 0x4E00; c < 0x4F00; ++c) {
        if (!font.covers(c)) wrong++;
      }
    });
  }
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(font.lookups(), 6u * 0x100);
}

}  // namespace
}  // namespace quillix::glyphs
