#pragma once

namespace quillix {

// A rectangle in points. Which way y grows is the caller's convention; the
// placement rules work with the origin at the bottom left of the primary
// screen and y growing upwards.
struct ScreenRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  double minX() const { return x; }
  double maxX() const { return x + width; }
  double minY() const { return y; }
  double maxY() const { return y + height; }

  friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

struct PanelSize {
  double width = 0;
  double height = 0;

  friend bool operator==(const PanelSize&, const PanelSize&) = default;
};

// Between y growing downwards from the top of the primary screen and y
// growing upwards from its bottom; `primaryHeight` is that screen's height.
// The conversion is its own inverse.
inline ScreenRect flippedVertically(const ScreenRect& rect, double primaryHeight) {
  return {rect.x, primaryHeight - (rect.y + rect.height), rect.width, rect.height};
}

}  // namespace quillix
