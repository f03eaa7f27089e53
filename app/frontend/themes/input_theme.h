#pragma once

#include <optional>
#include <string_view>

namespace quillix {

// The appearance choice shared by every front end, and its colours.
struct InputTheme {
  enum class Mode { system, light, dark };
  enum class Accent { rose, amber, violet, graphite };

  // Three sRGB components from 0 to 1.
  struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    friend bool operator==(const Color&, const Color&) = default;
  };

  struct Palette {
    Color background;
    Color primaryText;
    Color secondaryText;
    Color selectionFill;
    Color selectionText;
    Color accent;
    Color raisedFill;
    Color baseFill;
  };

  Mode mode = Mode::system;
  Accent accent = Accent::rose;

  // The accent's colour for light appearances; the dark one is lifted
  // towards white from it.
  static Color lightAccent(Accent accent);
  static Color darkAccent(Accent accent);

  // The colours for the accent; the mode plays no part.
  Palette palette(bool dark) const;

  static std::optional<Mode> modeNamed(std::string_view raw);
  static std::optional<Accent> accentNamed(std::string_view raw);
};

}  // namespace quillix
