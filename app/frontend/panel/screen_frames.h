#pragma once

#include <functional>
#include <vector>

#include "app/frontend/layout/screen_rect.h"

namespace quillix {

// The usable frames of the screens in the toolkit's coordinates (y down
// from the top of the primary screen), primary first, and that screen's
// height, which converts them to the placement's coordinates.
struct ScreenFrames {
  double primaryHeight = 0;
  std::vector<ScreenRect> available;
};

using ScreenFramesProvider = std::function<ScreenFrames()>;

// The application's screens.
ScreenFrames currentScreenFrames();

}  // namespace quillix
