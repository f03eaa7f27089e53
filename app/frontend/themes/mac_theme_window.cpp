#include <QPalette>
#include <QWidget>

#include "app/frontend/themes/mac_theme_preferences.h"

namespace quillix {
namespace {

QPalette fixedPalette(bool dark) {
  // Window text, button, light, dark, mid, text, bright text, base, window.
  if (dark) {
    return QPalette(QColor(0xf2, 0xf2, 0xf2), QColor(0x3a, 0x3a, 0x3c), QColor(0x55, 0x55, 0x58),
                    QColor(0x1c, 0x1c, 0x1e), QColor(0x48, 0x48, 0x4a), QColor(0xf2, 0xf2, 0xf2), Qt::white,
                    QColor(0x1e, 0x1e, 0x20), QColor(0x2a, 0x2a, 0x2c));
  }
  return QPalette(QColor(0x1a, 0x1a, 0x1a), QColor(0xfb, 0xfb, 0xfb), Qt::white, QColor(0xa0, 0xa0, 0xa0),
                  QColor(0xc8, 0xc8, 0xc8), QColor(0x1a, 0x1a, 0x1a), Qt::white, Qt::white,
                  QColor(0xec, 0xec, 0xec));
}

}  // namespace

void MacThemePreferences::apply(QWidget& window) {
  switch (read(defaults::Defaults::standard()).mode) {
    case MacTheme::Mode::system:
      // An empty palette resolves nothing, so the window inherits the
      // application's again.
      window.setPalette(QPalette());
      break;
    case MacTheme::Mode::light:
      window.setPalette(fixedPalette(false));
      break;
    case MacTheme::Mode::dark:
      window.setPalette(fixedPalette(true));
      break;
  }
}

bool MacThemePreferences::drawsDark(const QWidget& window) {
  return window.palette().color(QPalette::Window).lightnessF() < 0.5;
}

}  // namespace quillix
