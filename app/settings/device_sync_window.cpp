#include "app/settings/device_sync_window.h"

#include <functional>
#include <string>

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

#include "app/devices/device_sync_model.h"
#include "app/frontend/themes/mac_theme_preferences.h"
#include "app/settings/mac_settings_view.h"
#include "app/settings/shell/mac_settings_shell.h"
#include "platform/dispatch/main_queue.h"
#include "platform/log/logger.h"
#include "platform/notify/notification_center.h"

namespace quillix {
namespace {

// A top-level window that says when it is closing, before it goes.
class SettingsWindowFrame final : public QWidget {
 public:
  explicit SettingsWindowFrame(std::function<void()> willClose) : willClose_(std::move(willClose)) {}

 protected:
  void closeEvent(QCloseEvent* event) override {
    QWidget::closeEvent(event);
    if (event->isAccepted() && willClose_) willClose_();
  }

 private:
  std::function<void()> willClose_;
};

const logging::Logger& windowLog() {
  static const logging::Logger log(QUILLIX_APP_ID_PREFIX ".keyboard", "settings-window");
  return log;
}

void centreOnPrimaryScreen(QWidget& window) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  QRect frame = window.frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  window.move(frame.topLeft());
}

}  // namespace

DeviceSyncWindow& DeviceSyncWindow::shared() {
  static auto* window = new DeviceSyncWindow();
  return *window;
}

DeviceSyncWindow::DeviceSyncWindow() {
  themeObserver_ = notify::NotificationCenter::defaultCenter().addObserver(
      std::string(MacThemePreferences::updated), dispatch::MainQueue::shared(), [this] {
        if (window_) MacThemePreferences::apply(*window_);
      });
}

DeviceSyncWindow::~DeviceSyncWindow() { notify::NotificationCenter::defaultCenter().removeObserver(themeObserver_); }

void DeviceSyncWindow::show(std::optional<MacSettingsPage> page) {
  if (page) navigation_.setSelection(*page == MacSettingsPage::sharedText ? MacSettingsPage::devices : *page);
  const bool opened = !window_;
  if (opened) window_ = makeWindow();
  window_->show();
  // Once shown, so that the frame the platform adds is centred too.
  if (opened) centreOnPrimaryScreen(*window_);
  window_->raise();
  window_->activateWindow();
  const auto shown = navigation_.selection();
  windowLog().write(logging::LogLevel::defaultLevel,
                    std::string(opened ? "opened " : "raised ") +
                        std::string(shown ? mac_settings_page::rawValue(*shown) : "none"));
}

QWidget* DeviceSyncWindow::makeWindow() {
  auto* window = new SettingsWindowFrame([this] { windowWillClose(); });
  window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
  auto* root = new MacSettingsView(navigation_, DeviceSyncModel::shared(),
                                   MacThemePreferences::read(defaults::Defaults::standard()), window);
  auto* layout = new QVBoxLayout(window);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(root);
  MacThemePreferences::apply(*window);
  window->setWindowTitle(QString::fromUtf8(title));
  window->setMinimumSize(MacSettingsShell::kMinimumWidth, MacSettingsShell::kMinimumHeight);
  window->resize(kContentWidth, kContentHeight);
  return window;
}

void DeviceSyncWindow::windowWillClose() {
  QWidget* closing = window_;
  window_ = nullptr;
  if (closing) closing->deleteLater();
}

}  // namespace quillix
