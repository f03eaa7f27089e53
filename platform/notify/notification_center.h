#pragma once

#include <string>
#include <string_view>

#include "platform/dispatch/dispatch_queue.h"
#include "platform/notify/observer_registry.h"

namespace quillix::notify {

// Notifications within one process. A post reaches every observer that was
// registered for the name when the post began, once: on the posting thread,
// or on the observer's queue when it gave one. Handlers run outside the
// centre's lock, so they may post, add and remove observers; once
// `removeObserver` returns, the handler is never called again.
class NotificationCenter {
 public:
  static NotificationCenter& defaultCenter();

  ObserverToken addObserver(std::string name, Handler handler);
  // `queue` must outlive the registration.
  ObserverToken addObserver(std::string name, dispatch::DispatchQueue& queue, Handler handler);
  void removeObserver(ObserverToken token);
  void post(std::string_view name);

 private:
  ObserverRegistry registry_;
};

}  // namespace quillix::notify
