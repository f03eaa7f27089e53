#pragma once

#include <memory>
#include <optional>

#include <QListWidget>
#include <QWidget>

#include "app/devices/device_sync_model.h"
#include "app/frontend/themes/mac_theme.h"
#include "app/settings/mac_settings_navigation.h"
#include "app/settings/shell/mac_settings_shell.h"
#include "platform/notify/observer_token.h"

namespace quillix {

// The settings window's content: the sidebar of pages bound both ways to
// the navigation, the selected page's pane in the detail, and the user's
// accent as the tint that every pane inherits.
class MacSettingsView final : public QWidget {
 public:
  // Shown with no selection.
  static constexpr const char* untitled = "输入设置";

  MacSettingsView(MacSettingsNavigation& navigation, DeviceSyncModel& model, MacTheme theme,
                  QWidget* parent = nullptr);
  ~MacSettingsView() override;

  MacSettingsShell& shell() const { return *shell_; }
  QListWidget& sidebar() const { return *sidebar_; }
  const MacTheme& theme() const { return theme_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // The page whose pane the detail shows: `input` for none, `devices` for `sharedText`.
  static MacSettingsPage shownPage(std::optional<MacSettingsPage> selection);
  QWidget* paneFor(MacSettingsPage page);
  void followSelection();
  void selectRow();
  void retint();
  // In the palette's colours, light or dark.
  void drawIcons();

  MacSettingsNavigation& navigation_;
  DeviceSyncModel& model_;
  MacTheme theme_;
  QListWidget* sidebar_;
  MacSettingsShell* shell_;
  std::optional<MacSettingsPage> paneShown_;
  MacSettingsNavigation::Token navigationObserver_;
  notify::ObserverToken themeObserver_{};
  // Work queued for the view checks it is still there.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quillix
