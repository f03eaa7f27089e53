#pragma once

#include "app/frontend/themes/mac_theme_palette.h"

class QWidget;

namespace quillix {

// The colours of the stored theme in the appearance `widget` draws in.
MacThemePalette candidatePalette(const QWidget& widget);

}  // namespace quillix
