#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <sys/types.h>

#include "platform/notify/observer_registry.h"

namespace quillix::notify {

class NotificationWatcher;

// Notifications between the processes of one user. A post replaces a small
// file of the name in the notification folder (runtime folder +
// "notifications", 0700); every process that observes the name is told,
// the posting one included. Handlers run on the process's one watcher
// thread, started with the first observer and stopped at exit.
class CrossProcessCenter {
 public:
  static CrossProcessCenter& shared();

  // A name is 1 to 255 bytes of letters, digits, ".", "_" and "-", not
  // starting with "."; any other fails with `invalidName` and nothing is
  // posted or observed.
  void post(std::string_view name);
  ObserverToken addObserver(std::string name, Handler handler);
  void removeObserver(ObserverToken token);

  // Moves the watcher to the notification folder of this moment, keeping
  // the observers (and stops it when there are none); for tests that give
  // each case a home of its own in one process.
  void rewatchForTesting();

  ~CrossProcessCenter();

 private:
  CrossProcessCenter() = default;

  ObserverRegistry registry_;
  std::mutex mutex_;
  std::unique_ptr<NotificationWatcher> watcher_;
  pid_t watcherProcess_ = 0;
};

}  // namespace quillix::notify
