#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "app/coordination/reset/personal_data_reset.h"
#include "app/coordination/reset/personal_reset_steps.h"
#include "platform/dispatch/main_queue.h"
#include "platform/notify/cross_process_center.h"

namespace quillix {
namespace {

// The process's handlers of a reset. Made before the notification centre
// it installs an observer with, so it outlives the centre's watcher.
struct Observers {
  std::mutex mutex;
  std::map<PersonalDataReset::Token, PersonalDataReset::Handler> handlers;
  bool watching = false;
};

Observers& observers() {
  static Observers shared;
  return shared;
}

// Copies the table when it runs, so a handler removed before then is not called.
void runHandlers() {
  std::vector<PersonalDataReset::Handler> handlers;
  {
    std::lock_guard lock(observers().mutex);
    for (const auto& [token, handler] : observers().handlers) handlers.push_back(handler);
  }
  for (const auto& handler : handlers) {
    try {
      handler();
    } catch (...) {
      // One failing handler must not keep the others from hearing of the reset.
    }
  }
}

}  // namespace

std::string PersonalDataReset::notificationName() {
  return std::string(QUILLIX_APP_ID_PREFIX) + std::string(notificationSuffix);
}

PersonalDataReset::Token PersonalDataReset::observe(Handler handler) {
  Observers& table = observers();
  std::lock_guard lock(table.mutex);
  if (!table.watching) {
    notify::CrossProcessCenter::shared().addObserver(notificationName(),
                                                     [] { dispatch::MainQueue::shared().async(runHandlers); });
    table.watching = true;
  }
  Token token = encoding::Uuid::random();
  table.handlers.emplace(token, std::move(handler));
  return token;
}

void PersonalDataReset::removeObserver(const Token& token) {
  std::lock_guard lock(observers().mutex);
  observers().handlers.erase(token);
}

void PersonalDataReset::removeObserversForTesting() {
  std::lock_guard lock(observers().mutex);
  observers().handlers.clear();
}

namespace personal_data {

void postReset() { notify::CrossProcessCenter::shared().post(PersonalDataReset::notificationName()); }

}  // namespace personal_data
}  // namespace quillix
