#include "platform/text/utf16.h"

#include <gtest/gtest.h>

namespace quillix::text {
namespace {

TEST(Utf16, RoundTripsAndCountsAcrossPlanes) {
  const std::string mixed = "a你😀b";
  const auto units = utf16(mixed);
  EXPECT_EQ(units, std::u16string(u"a你😀b"));
  EXPECT_EQ(units.size(), 5u);
  EXPECT_EQ(utf8(units), mixed);
  EXPECT_EQ(scalarCount(units), 4u);
  const struct {
    std::size_t scalars;
    std::size_t units;
  } offsets[] = {{0, 0}, {1, 1}, {2, 2}, {3, 4}, {4, 5}, {9, 5}};
  for (const auto& o : offsets) EXPECT_EQ(unitOffset(units, o.scalars), o.units) << o.scalars;
}

TEST(Utf16, UnpairedSurrogatesCountAsOneReplacement) {
  const std::u16string broken{u'a', char16_t(0xD83D), u'b', char16_t(0xDE00)};
  EXPECT_EQ(scalarCount(broken), 4u);
  EXPECT_EQ(utf8(broken), "a\uFFFDb\uFFFD");
}

}  // namespace
}  // namespace quillix::text
