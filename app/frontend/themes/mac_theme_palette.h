#pragma once

#include <QColor>

#include "app/frontend/themes/mac_theme.h"

namespace quillix {

// The colours a window draws with, opaque sRGB.
struct MacThemePalette {
  QColor background;
  QColor primaryText;
  QColor secondaryText;
  QColor selectionFill;
  QColor selectionText;
  QColor accent;
};

QColor qtColor(const InputTheme::Color& color);

}  // namespace quillix
