#include "app/settings/device_sync_window.h"

#include <string>

#include "platform/log/logger.h"

namespace quillix {
namespace {

std::string_view nameOf(MacSettingsPage page) {
  switch (page) {
    case MacSettingsPage::input:
      return "input";
    case MacSettingsPage::appearance:
      return "appearance";
    case MacSettingsPage::lexicon:
      return "lexicon";
    case MacSettingsPage::sharedText:
      return "sharedText";
    case MacSettingsPage::devices:
      return "devices";
    case MacSettingsPage::archive:
      return "archive";
    case MacSettingsPage::help:
      return "help";
  }
  return "input";
}

}  // namespace

void LoggedSettingsWindow::show(std::optional<MacSettingsPage> page) {
  static const logging::Logger log(QUILLIX_APP_ID_PREFIX ".keyboard", "settings-window");
  log.write(logging::LogLevel::defaultLevel, page ? "show " + std::string(nameOf(*page)) : std::string("show"));
}

}  // namespace quillix
