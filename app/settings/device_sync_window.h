#pragma once

#include <optional>
#include <string_view>

namespace quillix {

enum class MacSettingsPage { input, appearance, lexicon, sharedText, devices, archive, help };

// The process's one settings window.
class DeviceSyncWindow {
 public:
  virtual ~DeviceSyncWindow() = default;
  // Selects the page when one is given, then brings the window to the front
  // (made on first use). Main thread.
  virtual void show(std::optional<MacSettingsPage> page) = 0;
};

// Stands in until the settings window joins the application: it notes each
// request in the log ("show", or "show" and the page), so that a request
// can be seen from outside the process.
class LoggedSettingsWindow final : public DeviceSyncWindow {
 public:
  void show(std::optional<MacSettingsPage> page) override;
};

}  // namespace quillix
