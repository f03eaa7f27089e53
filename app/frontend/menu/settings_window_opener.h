#pragma once

#include <optional>

#include "app/frontend/menu/mac_settings_page.h"

namespace quillix {

// Where the input menu and the application's start send their requests for
// the settings window; the process's one is `DeviceSyncWindow::shared()`.
class SettingsWindowOpener {
 public:
  virtual ~SettingsWindowOpener() = default;
  // Selects the page when one is given, then brings the window to the front
  // (made on first use). Main thread.
  virtual void show(std::optional<MacSettingsPage> page) = 0;
};

}  // namespace quillix
