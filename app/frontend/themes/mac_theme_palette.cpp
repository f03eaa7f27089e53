#include "app/frontend/themes/mac_theme_palette.h"

namespace quillix {

QColor qtColor(const InputTheme::Color& color) { return QColor::fromRgbF(color.red, color.green, color.blue); }

MacThemePalette MacTheme::palette(bool dark) const {
  const InputTheme::Palette shared = inputTheme().palette(dark);
  return {qtColor(shared.background),    qtColor(shared.primaryText),   qtColor(shared.secondaryText),
          qtColor(shared.selectionFill), qtColor(shared.selectionText), qtColor(shared.accent)};
}

}  // namespace quillix
