#pragma once

#include <array>
#include <string_view>

#include "app/frontend/themes/input_theme.h"

namespace quillix {

struct MacThemePalette;

// The user's appearance choice: light, dark or the system's, and an accent.
struct MacTheme {
  enum class Mode { system, light, dark };
  enum class Accent { rose, amber, violet, graphite };

  static constexpr std::array<Mode, 3> allModes{Mode::system, Mode::light, Mode::dark};
  static constexpr std::array<Accent, 4> allAccents{Accent::rose, Accent::amber, Accent::violet, Accent::graphite};

  Mode mode = Mode::system;
  Accent accent = Accent::rose;

  static std::string_view rawValue(Mode mode);
  static std::string_view rawValue(Accent accent);

  // The shared theme with the same raw values.
  InputTheme inputTheme() const;
  // The first six colours of the shared palette, for drawing.
  MacThemePalette palette(bool dark) const;

  friend bool operator==(const MacTheme&, const MacTheme&) = default;
};

}  // namespace quillix
