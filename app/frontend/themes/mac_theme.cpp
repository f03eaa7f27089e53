#include "app/frontend/themes/mac_theme.h"

namespace quillix {

std::string_view MacTheme::rawValue(Mode mode) {
  switch (mode) {
    case Mode::system:
      return "system";
    case Mode::light:
      return "light";
    case Mode::dark:
      return "dark";
  }
  return "system";
}

std::string_view MacTheme::rawValue(Accent accent) {
  switch (accent) {
    case Accent::rose:
      return "rose";
    case Accent::amber:
      return "amber";
    case Accent::violet:
      return "violet";
    case Accent::graphite:
      return "graphite";
  }
  return "rose";
}

InputTheme MacTheme::inputTheme() const {
  InputTheme theme;
  theme.mode = InputTheme::modeNamed(rawValue(mode)).value_or(InputTheme::Mode::system);
  theme.accent = InputTheme::accentNamed(rawValue(accent)).value_or(InputTheme::Accent::rose);
  return theme;
}

}  // namespace quillix
