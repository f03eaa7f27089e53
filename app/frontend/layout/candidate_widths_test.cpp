#include "app/frontend/layout/candidate_widths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/app/fake_text_measurer.h"

namespace quillix {
namespace {

const testing::FakeTextMeasurer kMeasurer;

CandidateGridShape collapsedShape(std::int64_t count, std::int64_t selected = 0, std::int64_t offset = 0) {
  CandidateGridShape shape;
  shape.itemCount = count;
  shape.selected = selected;
  shape.offset = offset;
  return shape;
}

CandidateGridShape expandedShape(std::int64_t count, DesktopCandidateLayout layout = {}) {
  CandidateGridShape shape;
  shape.itemCount = count;
  shape.opened = true;
  shape.layout = layout;
  return shape;
}

TEST(CandidateWidths, AnExpandedCandidateTakesTheNarrowestWidthThatHoldsItOnTwoLines) {
  const struct {
    std::string text;
    double width;
  } cases[] = {
      {"abcde", 88},           // one line at 62
      {"abcdefghijkl", 92},    // medium needs 132 / 2 = 66 points
      {std::string(54, 'x'), 323},  // 594 / 2 = 297
      {std::string(55, 'x'), 324},  // 605 / 2 > 298: does not fit
      {std::string(100, 'x'), 324},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CandidateWidths::expanded(c.text, kMeasurer), c.width);
  }
}

TEST(CandidateWidths, CollapsedCellsStayBetween42And320AndEmptyColumnsAre42) {
  const std::vector<std::string> texts{"a", "abcdefghij", std::string(40, 'x')};
  const std::vector<double> widths = CandidateWidths::collapsedColumns(texts, collapsedShape(3), kMeasurer);
  // 11 + 28 raised to 42; 110 + 28; 440 + 28 lowered to 320; three missing.
  EXPECT_EQ(widths, (std::vector<double>{42, 138, 320, 42, 42, 42}));
  // The line starts at the offset.
  EXPECT_EQ(CandidateWidths::collapsedColumns(texts, collapsedShape(3, 2, 2), kMeasurer)[0], 320);
}

TEST(CandidateWidths, ExpandedColumnsTakeTheWidestOfTheirFirstPage) {
  DesktopCandidateLayout layout(6, 3, 3);
  std::vector<std::string> texts(9, "a");
  texts[4] = "abcdefghijkl";            // column 1
  texts.push_back(std::string(80, 'x'));  // beyond columns × rows: not measured
  const std::vector<double> widths = CandidateWidths::expandedColumns(texts, expandedShape(10, layout), kMeasurer);
  EXPECT_EQ(widths, (std::vector<double>{88, 92, 88}));
  // Too few texts: the default for the rest.
  EXPECT_EQ(CandidateWidths::expandedColumns({"a"}, expandedShape(1, layout), kMeasurer),
            (std::vector<double>{88, 84, 84}));
  CandidateGridShape clipboard = expandedShape(3, layout);
  clipboard.clipboard = true;
  EXPECT_EQ(CandidateWidths::expandedColumns({"a", "abcdefghijkl", "b"}, clipboard, kMeasurer),
            (std::vector<double>{92}));
}

TEST(CandidatePanelSizes, TheCollapsedPanelIsCappedAndTheExpandedOneIsNot) {
  const CandidatePanelSizes collapsed = CandidatePanelSizes::of(std::vector<double>(6, 320), collapsedShape(6));
  EXPECT_EQ(collapsed.desired, (PanelSize{650, 42}));
  EXPECT_EQ(collapsed.referenceHeight, 6 * 48 + 12);
  EXPECT_EQ(CandidatePanelSizes::of(std::vector<double>(6, 42), collapsedShape(6)).desired.width, 6 * 46 + 36);

  const CandidatePanelSizes expanded =
      CandidatePanelSizes::of(std::vector<double>(9, 324), expandedShape(81, DesktopCandidateLayout(6, 9, 9)));
  EXPECT_EQ(expanded.desired, (PanelSize{9 * 328 + 36, 9 * 48 + 12}));

  CandidateGridShape clipboard = collapsedShape(3);
  clipboard.clipboard = true;
  EXPECT_EQ(CandidatePanelSizes::of({100}, clipboard).referenceHeight, 42);
  clipboard.opened = true;
  EXPECT_EQ(CandidatePanelSizes::of({100}, clipboard).desired, (PanelSize{140, 60}));
}

TEST(CandidateColumnFitting, ColumnsShrinkToTheClipButNeverBelow30) {
  const struct {
    std::string name;
    std::vector<double> natural;
    double clip;
    CandidateGridShape shape;
    std::vector<double> fitted;
  } cases[] = {
      {"room enough", {100, 200}, 400, expandedShape(2), {100, 200}},
      {"scaled down", {100, 300}, 208, expandedShape(2), {50, 150}},
      {"floor of 30", std::vector<double>(9, 100), 200, expandedShape(9, DesktopCandidateLayout(9, 9, 9)),
       std::vector<double>(9, 30)},
      // The selected column keeps what the others leave: 238 − 2 × 30.
      {"selected keeps its width", {100, 200, 100}, 250, collapsedShape(3, 1), {30, 178, 30}},
      {"selected off the line", {100, 200, 100}, 250, collapsedShape(3, 5), {59, 119, 59}},
      {"selected keeps all it needs", {100, 50, 100}, 212, collapsedShape(3, 1), {75, 50, 75}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fitColumns(c.natural, c.clip, c.shape), c.fitted);
  }
}

TEST(CandidateColumnFitting, AnOverflowIsSharedOutAmongTheColumns) {
  EXPECT_EQ(columnOverflow({50, 40, 30}, 120), 12);
  EXPECT_EQ(narrowedForOverflow({50, 40, 30}, 5), (std::vector<double>{48, 38, 30}));
}

}  // namespace
}  // namespace quillix
