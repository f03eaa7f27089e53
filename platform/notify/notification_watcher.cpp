#include "platform/notify/notification_watcher.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>

#include <cerrno>
#include <cstdint>
#include <set>

#include "platform/failure.h"
#include "platform/notify/notify_error.h"

namespace quillix::notify {

NotificationWatcher::NotificationWatcher(const std::filesystem::path& folder, const ObserverRegistry& registry)
    : registry_(registry),
      inotify_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)),
      stop_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (!inotify_ || !stop_) fail(NotifyError::watchFailed);
  // A post renames a finished file into place; a writer in place ends with a close.
  if (::inotify_add_watch(inotify_.get(), folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE | IN_ONLYDIR) < 0) {
    fail(NotifyError::watchFailed);
  }
  thread_ = std::thread([this] { watch(); });
  ::pthread_setname_np(thread_.native_handle(), "quillix-notify");
}

NotificationWatcher::~NotificationWatcher() {
  std::uint64_t one = 1;
  (void)!::write(stop_.get(), &one, sizeof one);
  thread_.join();
}

void NotificationWatcher::watch() {
  alignas(inotify_event) char buffer[64 * 1024];
  while (true) {
    pollfd waits[2] = {{inotify_.get(), POLLIN, 0}, {stop_.get(), POLLIN, 0}};
    if (::poll(waits, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (waits[1].revents != 0) return;
    std::set<std::string> posted;
    bool overflowed = false;
    while (true) {
      ssize_t got = ::read(inotify_.get(), buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      for (char* at = buffer; at < buffer + got;) {
        auto* event = reinterpret_cast<inotify_event*>(at);
        at += sizeof(inotify_event) + event->len;
        if (event->mask & IN_Q_OVERFLOW) overflowed = true;
        if (event->len == 0) continue;
        std::string name(event->name);
        // Temporary files of posts in progress start with ".".
        if (!name.empty() && name.front() != '.') posted.insert(std::move(name));
      }
    }
    if (overflowed) {
      deliver(registry_.names());
    } else {
      deliver({posted.begin(), posted.end()});
    }
  }
}

void NotificationWatcher::deliver(const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    for (const std::shared_ptr<Observer>& observer : registry_.observersOf(name)) {
      try {
        observer->deliver();
      } catch (...) {
        // One failing handler must not silence the watcher for every other.
      }
    }
  }
}

}  // namespace quillix::notify
