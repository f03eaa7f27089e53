#include "app/frontend/themes/input_theme.h"

namespace quillix {
namespace {

using Color = InputTheme::Color;

Color gray(double value) { return {value, value, value}; }

Color map(const Color& c, double scale, double lift) {
  return {c.red * scale + lift, c.green * scale + lift, c.blue * scale + lift};
}

}  // namespace

Color InputTheme::lightAccent(Accent accent) {
  switch (accent) {
    case Accent::rose:
      return {0.62, 0.18, 0.34};
    case Accent::amber:
      return {0.53, 0.32, 0.06};
    case Accent::violet:
      return {0.43, 0.27, 0.65};
    case Accent::graphite:
      return {0.32, 0.35, 0.39};
  }
  return {0.62, 0.18, 0.34};
}

Color InputTheme::darkAccent(Accent accent) { return map(lightAccent(accent), 0.45, 0.55); }

InputTheme::Palette InputTheme::palette(bool dark) const {
  const Color light = lightAccent(accent);
  if (dark) {
    const Color primary = gray(0.96);
    return {{0.1, 0.1, 0.11}, primary, gray(0.76), map(light, 0.6, 0), primary, darkAccent(accent), gray(0.2),
            gray(0.14)};
  }
  const Color primary = gray(0.1);
  return {gray(1), primary, gray(0.36), map(light, 0.14, 0.86), primary, light, gray(1), gray(0.94)};
}

std::optional<InputTheme::Mode> InputTheme::modeNamed(std::string_view raw) {
  if (raw == "system") return Mode::system;
  if (raw == "light") return Mode::light;
  if (raw == "dark") return Mode::dark;
  return std::nullopt;
}

std::optional<InputTheme::Accent> InputTheme::accentNamed(std::string_view raw) {
  if (raw == "rose") return Accent::rose;
  if (raw == "amber") return Accent::amber;
  if (raw == "violet") return Accent::violet;
  if (raw == "graphite") return Accent::graphite;
  return std::nullopt;
}

}  // namespace quillix
