#include "kit/lexicon/context/surrounding_text.h"

#include <gtest/gtest.h>

namespace quillix {
namespace {

using Range = SurroundingText::Range;
using Ranges = SurroundingText::Ranges;

std::string repeated(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(SurroundingText, KeepsTwentyCharactersEachSide) {
  const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
  const SurroundingText text("开头五个字" + repeated("墨", 19) + family, "舟行水");
  EXPECT_EQ(text.before, repeated("墨", 19) + family);  // the emoji is one character
  EXPECT_EQ(text.after, "舟行水");
  const SurroundingText after("", repeated("e\xCC\x81", 21));
  EXPECT_EQ(after.after, repeated("e\xCC\x81", 20));
  EXPECT_EQ(SurroundingText("\xC0", "ok"), SurroundingText("", "ok"));
}

TEST(SurroundingText, RangesAroundTheSelectionOrTheMarkedText) {
  const Range none{SurroundingText::notFound, 0};
  struct Case {
    Range selection;
    Range marked;
    std::int64_t length;
    std::optional<Ranges> ranges;
  };
  const Case cases[] = {
      {{10, 0}, none, 200, Ranges{{0, 10}, {10, 80}}},
      {{100, 5}, none, 120, Ranges{{20, 80}, {105, 15}}},
      {{100, 5}, {90, 4}, 120, Ranges{{10, 80}, {94, 26}}},
      {{100, 5}, {90, 0}, 120, Ranges{{20, 80}, {105, 15}}},    // empty marked text
      {{100, 5}, {118, 4}, 120, Ranges{{20, 80}, {105, 15}}},   // marked text beyond the end
      {{100, 5}, {-1, 4}, 120, Ranges{{20, 80}, {105, 15}}},
      {{0, 0}, none, 0, Ranges{{0, 0}, {0, 0}}},
      {{120, 0}, none, 120, Ranges{{40, 80}, {120, 0}}},
      {{121, 0}, none, 120, std::nullopt},
      {{100, 21}, none, 120, std::nullopt},
      {{-1, 0}, none, 120, std::nullopt},
      {{10, -1}, none, 120, std::nullopt},
      {none, none, 120, std::nullopt},
      {{0, 0}, none, -1, std::nullopt},
      {{0, 0}, none, SurroundingText::notFound, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SurroundingText::ranges(c.selection, c.marked, c.length), c.ranges)
        << c.selection.location << "+" << c.selection.length << " marked " << c.marked.location << "+"
        << c.marked.length << " of " << c.length;
  }
}

}  // namespace
}  // namespace quillix
