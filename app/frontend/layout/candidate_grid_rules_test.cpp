#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/frontend/layout/candidate_grid_shape.h"
#include "app/frontend/layout/candidate_press.h"
#include "app/frontend/layout/candidate_scrolling.h"

namespace quillix {
namespace {

CandidateGridShape shape(std::int64_t count, std::int64_t selected, bool opened, std::int64_t offset = 0) {
  CandidateGridShape s;
  s.itemCount = count;
  s.selected = selected;
  s.offset = offset;
  s.opened = opened;
  return s;
}

TEST(CandidateGridShape, CellsMapToCandidatesFromTheBase) {
  const CandidateGridShape line = shape(20, 8, false, 6);
  const CandidateGridShape grid = shape(20, 8, true, 6);
  CandidateGridShape clipboard = shape(3, 0, true);
  clipboard.clipboard = true;
  const struct {
    std::string name;
    const CandidateGridShape& shape;
    std::int64_t row, column;
    std::optional<std::int64_t> item;
  } cases[] = {
      {"line from the offset", line, 0, 2, 8},
      {"grid from the first", grid, 2, 1, 13},
      {"past the last", grid, 3, 2, std::nullopt},
      {"column past the count", grid, 0, 6, std::nullopt},
      {"negative row", grid, -1, 0, std::nullopt},
      {"negative column", line, 0, -1, std::nullopt},
      {"single column", clipboard, 2, 0, 2},
      {"single column, second column", clipboard, 0, 1, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.shape.candidate(c.row, c.column), c.item);
  }
  // A menu request ignores the column bound.
  EXPECT_EQ(grid.menuCandidate(0, 6), 6);
  EXPECT_EQ(grid.rowCount(), 4);
  EXPECT_EQ(line.rowCount(), 1);
  EXPECT_EQ(shape(0, 0, true).rowCount(), 0);
}

TEST(CandidateGridShape, DigitsShowOnTheSelectionsRowOrOnTheWholeLine) {
  const CandidateGridShape grid = shape(20, 8, true);
  EXPECT_TRUE(grid.showsShortcut(1, 0));
  EXPECT_FALSE(grid.showsShortcut(0, 0));
  EXPECT_FALSE(grid.showsShortcut(1, kClipboardSuggestionIndex));
  const CandidateGridShape line = shape(20, 8, false, 6);
  EXPECT_TRUE(line.showsShortcut(0, 3));
  EXPECT_FALSE(line.showsShortcut(0, kClipboardSuggestionIndex));
}

TEST(CandidateGridShape, CellsAreAnnouncedByRowColumnAndText) {
  EXPECT_EQ(candidateAccessibleLabel(0, 2, "你好"), "第1行，第3列，你好");
  EXPECT_EQ(candidateHelp(kClipboardSuggestionIndex), "点击粘贴；删除键隐藏");
  EXPECT_EQ(candidateHelp(0), "右键管理候选词频");
  EXPECT_EQ(candidateHelp(-10000), "右键管理候选词频");
}

TEST(CandidateScrolling, TheSelectionFollowsTheVisibleRowsInItsColumn) {
  const struct {
    std::string name;
    std::int64_t count, selected;
    VisibleRows visible;
    std::optional<std::int64_t> next;
  } cases[] = {
      {"scrolled down past it", 20, 2, {2, 2}, 14},
      {"scrolled up past it", 20, 14, {0, 2}, 8},
      {"never past the last", 20, 5, {3, 1}, 19},
      {"still in view", 20, 8, {1, 2}, std::nullopt},
      {"no rows in view", 20, 2, {0, 0}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CandidateScrolling::followedSelection(shape(c.count, c.selected, true), c.visible), c.next);
  }
}

TEST(CandidateScrolling, VisibleRowsAreThoseThePositionIntersects) {
  EXPECT_EQ(VisibleRows::of(50, 96, 48, 10).first, 1);
  EXPECT_EQ(VisibleRows::of(50, 96, 48, 10).count, 3);
  EXPECT_EQ(VisibleRows::of(0, 288, 48, 4).count, 4);
  EXPECT_EQ(VisibleRows::of(0, 288, 48, 0).count, 0);
  // The least movement that shows a row.
  EXPECT_EQ(CandidateScrolling::showingRow(8, 48, 0, 288), 9 * 48 - 288);
  EXPECT_EQ(CandidateScrolling::showingRow(1, 48, 96, 288), 48);
  EXPECT_EQ(CandidateScrolling::showingRow(3, 48, 96, 288), 96);
}

TEST(CandidateScrolling, MoreIsLoadedOnlyNearTheEndOfAFullPage) {
  const CandidateGridShape full = shape(36, 0, true);
  EXPECT_TRUE(CandidateScrolling::wantsMore(full, 288 - 80, 288));
  EXPECT_FALSE(CandidateScrolling::wantsMore(full, 288 - 81, 288));
  EXPECT_FALSE(CandidateScrolling::wantsMore(shape(35, 0, true), 288, 288));
}

TEST(CandidatePress, AClickIsAReleaseWithin4PointsOverTheSameCell) {
  const CandidatePress press{10, 10, 1, 2, [] {}};
  EXPECT_TRUE(press.completesAt(10, 14, 1, 2));
  EXPECT_TRUE(press.completesAt(12.4, 13.2, 1, 2));
  EXPECT_FALSE(press.completesAt(10, 14.01, 1, 2));
  EXPECT_FALSE(press.completesAt(10, 10, 1, 3));
  EXPECT_FALSE(press.completesAt(10, 10, 0, 2));
}

TEST(CandidatePress, TheSameCandidateHasTheSameIndexTextAndGeneration) {
  InputCandidate pressed("你好", "ni hao", 3);
  pressed.generation = 7;
  InputCandidate same = pressed;
  same.comment = "other";
  EXPECT_TRUE(sameCandidate(pressed, same));
  InputCandidate absent = pressed;
  absent.generation.reset();
  EXPECT_FALSE(sameCandidate(pressed, absent));
  EXPECT_TRUE(sameCandidate(absent, absent));
  InputCandidate moved = pressed;
  moved.index = 4;
  EXPECT_FALSE(sameCandidate(pressed, moved));
}

}  // namespace
}  // namespace quillix
