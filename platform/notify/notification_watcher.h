#pragma once

#include <filesystem>
#include <thread>

#include "platform/files/unique_fd.h"
#include "platform/notify/observer_registry.h"

namespace quillix::notify {

// The one thread of a process that watches the notification folder with
// inotify and calls the handlers of each name posted there, on itself.
// Posts that arrive faster than it wakes may be delivered once; when the
// kernel's event queue overflows, every observed name is delivered once.
class NotificationWatcher {
 public:
  // Watches `folder` (which must exist); `watchFailed` when it cannot.
  NotificationWatcher(const std::filesystem::path& folder, const ObserverRegistry& registry);
  // Stops the thread and waits for it.
  ~NotificationWatcher();
  NotificationWatcher(const NotificationWatcher&) = delete;
  NotificationWatcher& operator=(const NotificationWatcher&) = delete;

 private:
  void watch();
  void deliver(const std::vector<std::string>& names);

  const ObserverRegistry& registry_;
  files::UniqueFd inotify_;
  files::UniqueFd stop_;
  std::thread thread_;
};

}  // namespace quillix::notify
