#pragma once

#include <optional>
#include <vector>

#include "app/frontend/layout/screen_rect.h"

namespace quillix {

// Where the candidate panel goes: next to the caret on the screen that shows
// it, below the caret when there is room and above otherwise, always inside
// that screen's usable frame. Coordinates have y growing upwards.
struct CandidatePlacement {
  static constexpr double kScreenInset = 6;
  static constexpr double kCaretGap = 4;
  static constexpr double kLowestCaretHeight = 1;
  static constexpr double kHighestCaretHeight = 512;

  // `screens` are the usable frames of every screen in the system's order;
  // `referenceHeight` is the expanded panel's height, so that a collapsed and
  // an expanded panel choose the same side. Nothing for an unusable or
  // unknown caret, an empty size, or a caret on no screen.
  static std::optional<ScreenRect> frame(const ScreenRect& caret, const PanelSize& size, double referenceHeight,
                                         const std::vector<ScreenRect>& screens);
};

}  // namespace quillix
