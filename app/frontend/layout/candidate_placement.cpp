#include "app/frontend/layout/candidate_placement.h"

#include <algorithm>
#include <cmath>

namespace quillix {
namespace {

bool allFinite(std::initializer_list<double> values) {
  return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// Closed intervals, so that a caret of zero width or height still lies on
// the screen it is drawn on.
bool touches(const ScreenRect& caret, const ScreenRect& frame) {
  return caret.minX() <= frame.maxX() && frame.minX() <= caret.maxX() && caret.minY() <= frame.maxY() &&
         frame.minY() <= caret.maxY();
}

}  // namespace

std::optional<ScreenRect> CandidatePlacement::frame(const ScreenRect& caret, const PanelSize& size,
                                                    double referenceHeight, const std::vector<ScreenRect>& screens) {
  if (!allFinite({caret.x, caret.y, caret.width, caret.height, size.width, size.height})) return std::nullopt;
  if (caret.height < kLowestCaretHeight || caret.height > kHighestCaretHeight) return std::nullopt;
  if (!(size.width > 0) || !(size.height > 0)) return std::nullopt;
  if (caret.x == 0 && caret.y == 0) return std::nullopt;

  const auto screen = std::find_if(screens.begin(), screens.end(),
                                   [&](const ScreenRect& frame) { return touches(caret, frame); });
  if (screen == screens.end()) return std::nullopt;
  const ScreenRect usable{screen->x + kScreenInset, screen->y + kScreenInset, screen->width - 2 * kScreenInset,
                          screen->height - 2 * kScreenInset};

  const double below = caret.minY() - kCaretGap - usable.minY();
  const double above = usable.maxY() - caret.maxY() - kCaretGap;
  const bool goesBelow = below >= std::min(referenceHeight, above);

  const double height = std::min(std::max(goesBelow ? below : above, 1.0), size.height);
  const double width = std::min(usable.width, size.width);
  if (height < 1 || width < 1) return std::nullopt;

  double y = goesBelow ? caret.minY() - kCaretGap - height : caret.maxY() + kCaretGap;
  y = std::max(usable.minY(), std::min(y, usable.maxY() - height));
  const double x = std::max(usable.minX(), std::min(caret.minX(), usable.maxX() - width));
  return ScreenRect{x, y, width, height};
}

}  // namespace quillix
