#include "app/frontend/panel/screen_frames.h"

#include <QGuiApplication>
#include <QScreen>

namespace quillix {

ScreenFrames currentScreenFrames() {
  ScreenFrames frames;
  const QScreen* primary = QGuiApplication::primaryScreen();
  if (primary == nullptr) return frames;
  frames.primaryHeight = primary->geometry().height();
  std::vector<const QScreen*> screens{primary};
  for (const QScreen* screen : QGuiApplication::screens()) {
    if (screen != primary) screens.push_back(screen);
  }
  for (const QScreen* screen : screens) {
    const QRect area = screen->availableGeometry();
    frames.available.push_back({static_cast<double>(area.x()), static_cast<double>(area.y()),
                                static_cast<double>(area.width()), static_cast<double>(area.height())});
  }
  return frames;
}

}  // namespace quillix
