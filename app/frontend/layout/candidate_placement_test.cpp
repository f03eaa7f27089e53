#include "app/frontend/layout/candidate_placement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace quillix {
namespace {

const ScreenRect kScreen{0, 0, 1440, 875};
const PanelSize kCollapsed{300, 42};
constexpr double kReference = 300;

std::optional<ScreenRect> place(const ScreenRect& caret, const PanelSize& size = kCollapsed,
                                double reference = kReference) {
  return CandidatePlacement::frame(caret, size, reference, {kScreen});
}

struct Case {
  std::string name;
  ScreenRect caret;
  PanelSize size;
  std::optional<ScreenRect> frame;
};

TEST(CandidatePlacement, PlacesThePanelBesideTheCaretInsideTheScreen) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      // Above (290 below < min(300, 545)), pushed left; the caret has no width.
      {"near the right edge", {1400, 300, 0, 20}, kCollapsed, ScreenRect{1134, 324, 300, 42}},
      {"at the origin", {0, 0, 2, 20}, kCollapsed, std::nullopt},
      {"only x at zero", {0, 500, 0, 20}, kCollapsed, ScreenRect{6, 454, 300, 42}},
      {"height 1", {100, 500, 0, 1}, kCollapsed, ScreenRect{100, 454, 300, 42}},
      {"height 512", {100, 340, 0, 512}, kCollapsed, ScreenRect{100, 294, 300, 42}},
      {"height 0.5", {100, 500, 0, 0.5}, kCollapsed, std::nullopt},
      {"height 512.5", {100, 340, 0, 512.5}, kCollapsed, std::nullopt},
      {"zero width size", {100, 500, 0, 20}, {0, 42}, std::nullopt},
      {"zero height size", {100, 500, 0, 20}, {300, 0}, std::nullopt},
      {"negative size", {100, 500, 0, 20}, {-300, 42}, std::nullopt},
      {"caret on no screen", {2000, 500, 0, 20}, kCollapsed, std::nullopt},
      {"caret x not finite", {nan, 500, 0, 20}, kCollapsed, std::nullopt},
      {"caret y infinite", {100, inf, 0, 20}, kCollapsed, std::nullopt},
      {"size not finite", {100, 500, 0, 20}, {300, nan}, std::nullopt},
      // 150 below, 400 above: above.
      {"little room below", {100, 160, 0, 305}, kCollapsed, ScreenRect{100, 469, 300, 42}},
      // 300 below, 500 above: below even so.
      {"enough room below", {100, 310, 0, 55}, kCollapsed, ScreenRect{100, 264, 300, 42}},
      // 200 on both sides, both below the reference: below.
      {"equal room", {100, 210, 0, 455}, kCollapsed, ScreenRect{100, 164, 300, 42}},
      {"wider than the screen", {100, 500, 0, 20}, {2000, 42}, ScreenRect{6, 454, 1428, 42}},
      // 20 below, 843 above: above, shorter than asked.
      {"taller than the room", {100, 30, 0, 2}, {300, 1000}, ScreenRect{100, 36, 300, 833}},
      // A caret left of the screen's usable frame but on the screen.
      {"left of the inset", {2, 500, 0, 20}, kCollapsed, ScreenRect{6, 454, 300, 42}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(place(c.caret, c.size), c.frame);
  }
}

TEST(CandidatePlacement, APanelAboveACaretAtTheTopStaysInsideTheScreen) {
  // The room above is under a point and the room below smaller still, so the
  // panel goes above, one point high, pushed down over the caret.
  const std::optional<ScreenRect> frame =
      CandidatePlacement::frame({100, 6, 0, 512}, kCollapsed, kReference, {{0, 0, 1440, 525}});
  ASSERT_TRUE(frame);
  EXPECT_EQ(*frame, (ScreenRect{100, 518, 300, 1}));
  EXPECT_EQ(frame->maxY(), 525 - CandidatePlacement::kScreenInset);
  // Nearer the caret than the gap that above would keep.
  EXPECT_LT(frame->minY(), 6 + 512 + CandidatePlacement::kCaretGap);
}

TEST(CandidatePlacement, TakesTheFirstScreenThatTheCaretTouches) {
  const ScreenRect left{0, 0, 1440, 875};
  const ScreenRect right{1440, 0, 1920, 1080};
  // A zero-width caret on the shared edge belongs to the first screen given.
  const std::optional<ScreenRect> onEdge =
      CandidatePlacement::frame({1440, 500, 0, 20}, kCollapsed, kReference, {left, right});
  ASSERT_TRUE(onEdge);
  EXPECT_EQ(onEdge->maxX(), 1434);
  const std::optional<ScreenRect> onRight =
      CandidatePlacement::frame({1500, 1000, 0, 20}, kCollapsed, kReference, {left, right});
  EXPECT_EQ(onRight, (ScreenRect{1500, 954, 300, 42}));
  EXPECT_FALSE(CandidatePlacement::frame({100, 500, 0, 20}, kCollapsed, kReference, {}));
}

TEST(CandidatePlacement, QtCoordinatesConvertToOursAndBack) {
  const ScreenRect qt{1400, 555, 0, 20};
  const ScreenRect ours = flippedVertically(qt, 875);
  EXPECT_EQ(ours, (ScreenRect{1400, 300, 0, 20}));
  EXPECT_EQ(flippedVertically(ours, 875), qt);
  // A screen below the primary one has negative y in ours.
  EXPECT_EQ(flippedVertically({0, 875, 1440, 900}, 875), (ScreenRect{0, -900, 1440, 900}));
}

}  // namespace
}  // namespace quillix
