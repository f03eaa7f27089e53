#include "app/frontend/panel/candidate_colors.h"

#include "app/frontend/themes/mac_theme_preferences.h"

namespace quillix {

MacThemePalette candidatePalette(const QWidget& widget) {
  return MacThemePreferences::read(defaults::Defaults::standard()).palette(MacThemePreferences::drawsDark(widget));
}

}  // namespace quillix
