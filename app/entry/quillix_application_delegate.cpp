#include "app/entry/quillix_application_delegate.h"

#include "app/frontend/controller/acceptance_log.h"
#include "app/frontend/controller/quillix_controller.h"

namespace quillix {

QuillixApplicationDelegate::QuillixApplicationDelegate(Environment environment)
    : environment_(std::move(environment)) {}

void QuillixApplicationDelegate::applicationDidFinishLaunching() {
  ServerStart start = ServerStart::failed;
  if (environment_.controllerClass == std::string(QuillixController::className)) start = environment_.createServer();
  if (start == ServerStart::alreadyRunning) {
    environment_.postReopen();
    environment_.terminate(0);
    return;
  }
  if (start == ServerStart::failed) {
    *environment_.err << "Quillix: input server unavailable\n" << std::flush;
    // Whoever started it (a script, `--settings` by hand) is told it failed.
    environment_.terminate(1);
    return;
  }
  serving_ = true;
  environment_.startBackgroundPairing();
  environment_.archive->refresh(true, false);
  if (environment_.acceptance) acceptance::line("application-ready");
  if (environment_.settings) showSettings();
}

bool QuillixApplicationDelegate::applicationShouldHandleReopen() {
  showSettings();
  return true;
}

void QuillixApplicationDelegate::showSettings() {
  auto* window = environment_.settingsWindow;
  environment_.mainQueue->async([window] { window->show(std::nullopt); });
}

}  // namespace quillix
