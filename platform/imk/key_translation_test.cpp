#include "platform/imk/key_translation.h"

#include <gtest/gtest.h>

namespace quillix::imk {
namespace {

TEST(KeyTranslation, EveryNamedKeyHasItsKeyCodeAndText) {
  struct Case {
    std::uint32_t symbol;
    std::int64_t keyCode;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {0xFF0D, 36, std::nullopt},  {0xFF8D, 76, std::nullopt}, {0xFF09, 48, std::nullopt},
      {' ', 49, " "},              {0xFF08, 51, std::nullopt}, {0xFF1B, 53, std::nullopt},
      {0xFFE5, 57, std::nullopt},  {0xFF55, 116, std::nullopt}, {0xFF56, 121, std::nullopt},
      {0xFF51, 123, std::nullopt}, {0xFF53, 124, std::nullopt}, {0xFF54, 125, std::nullopt},
      {0xFF52, 126, std::nullopt}, {'a', 0, "a"},               {'s', 1, "s"},
      {'z', 6, "z"},               {'n', 45, "n"},              {'A', 0, "A"},
      {'1', 18, "1"},              {'2', 19, "2"},              {'3', 20, "3"},
      {'4', 21, "4"},              {'5', 23, "5"},              {'6', 22, "6"},
      {'7', 26, "7"},              {'8', 28, "8"},              {'9', 25, "9"},
      {'0', 29, "0"},              {'`', 50, "`"},              {'~', 50, "~"},
      {',', 43, ","},              {'.', 47, "."},              {';', 41, ";"},
      {'!', 18, "!"},              {0xFFB0, 82, "0"},           {0xFFB9, 92, "9"},
      {0xFFAE, 65, "."},
  };
  for (const auto& c : cases) {
    const auto event = translateKey(c.symbol, 0);
    ASSERT_TRUE(event) << std::hex << c.symbol;
    EXPECT_EQ(event->keyCode, c.keyCode) << std::hex << c.symbol;
    EXPECT_EQ(event->text, c.text) << std::hex << c.symbol;
    EXPECT_EQ(event->flags, 0);
  }
}

TEST(KeyTranslation, ModifierMasksBecomeFlags) {
  const std::pair<std::uint32_t, std::int64_t> cases[] = {
      {x11Shift, 0x20000},   {x11Lock, 0x10000},    {x11Control, 0x40000},
      {x11Mod1, 0x80000},    {x11Mod4, 0x100000},   {x11Super, 0x100000},
      {x11Shift | x11Control, 0x60000},
      {1u << 4, 0},  // Mod2, Num Lock, is no flag
  };
  for (const auto& [mask, flags] : cases) EXPECT_EQ(translateKey('c', mask)->flags, flags) << mask;
}

TEST(KeyTranslation, SymbolsWithoutAKeyAreRefused) {
  EXPECT_FALSE(translateKey(0x4E2D, 0));  // a Unicode character symbol
  EXPECT_FALSE(translateKey(0xFFBE, 0));  // F1
}

}  // namespace
}  // namespace quillix::imk
