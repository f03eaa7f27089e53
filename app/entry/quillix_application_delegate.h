#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "app/archivecapture/activity_archive_capture.h"
#include "app/frontend/menu/settings_window_opener.h"
#include "platform/dispatch/dispatch_queue.h"

namespace quillix {

// The server mode's application delegate: it creates the input server once
// the application runs and starts the background work; a failed launch
// prints the fixed message and ends the application with status 1.
class QuillixApplicationDelegate {
 public:
  enum class ServerStart {
    created,
    // Another process serves already: it is asked to reopen instead.
    alreadyRunning,
    failed,
  };

  struct Environment {
    // `InputMethodServerControllerClass` of the Info.plist, when a string.
    std::optional<std::string> controllerClass;
    std::function<ServerStart()> createServer;
    // Starts the device sync loop (once per process).
    std::function<void()> startBackgroundPairing;
    ActivityArchiveCapture* archive = nullptr;
    SettingsWindowOpener* settingsWindow = nullptr;
    dispatch::DispatchQueue* mainQueue = nullptr;
    // Ends the application's run with the status.
    std::function<void(int)> terminate;
    // Tells the running server to reopen.
    std::function<void()> postReopen;
    std::ostream* err = nullptr;
    bool acceptance = false;
    bool settings = false;
  };

  explicit QuillixApplicationDelegate(Environment environment);

  void applicationDidFinishLaunching();
  // Opens the settings window on the main queue, whatever is visible.
  bool applicationShouldHandleReopen();
  bool serving() const { return serving_; }

 private:
  void showSettings();

  Environment environment_;
  bool serving_ = false;
};

}  // namespace quillix
