#pragma once

#include <optional>

#include <QPointer>
#include <QWidget>

#include "app/frontend/menu/settings_window_opener.h"
#include "app/settings/mac_settings_navigation.h"
#include "platform/notify/observer_token.h"

namespace quillix {

// The process's one settings window object. The window is made on demand
// and thrown away when the user closes it; the selected page lasts for the
// life of the process. Main thread only.
class DeviceSyncWindow final : public SettingsWindowOpener {
 public:
  static constexpr const char* title = "墨舟输入法";
  static constexpr int kContentWidth = 760;
  static constexpr int kContentHeight = 560;

  // Made on first use, never released.
  static DeviceSyncWindow& shared();

  // Stores the page (`sharedText` as `devices`), then brings the open window
  // forward as it stands, or makes a new one, centred.
  void show(std::optional<MacSettingsPage> page) override;

  // The open window; null while none is open.
  QWidget* window() const { return window_; }
  MacSettingsNavigation& navigation() { return navigation_; }

 private:
  DeviceSyncWindow();
  ~DeviceSyncWindow() override;

  QWidget* makeWindow();
  void windowWillClose();

  QPointer<QWidget> window_;
  MacSettingsNavigation navigation_;
  notify::ObserverToken themeObserver_{};
};

}  // namespace quillix
