#pragma once

#include <cstddef>
#include <string_view>

#include "app/frontend/themes/mac_theme.h"
#include "platform/defaults/defaults.h"

class QWidget;

namespace quillix {

// Reads, writes and applies the stored theme. Main thread only.
struct MacThemePreferences {
  // Posted on the default notification centre after every write.
  static constexpr std::string_view updated = "QuillixMacThemeUpdated";
  static constexpr std::string_view key = "mac-appearance-v1";
  // A longer stored value is not parsed.
  static constexpr std::size_t kLargestStoredValue = 512;

  // The stored theme; the default one when it is absent, too long or
  // anything but an object with the two known raw values.
  static MacTheme read(const defaults::Defaults& store);
  // Stores the theme, then posts `updated` once.
  static void write(const MacTheme& theme, defaults::Defaults& store);

  // Gives a window the stored mode: the application's palette for the
  // system's, else a light or dark palette of its own.
  static void apply(QWidget& window);
  // Whether a window draws dark: its window colour is less than half light.
  static bool drawsDark(const QWidget& window);
};

}  // namespace quillix
