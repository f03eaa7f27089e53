#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/dispatch/dispatch_queue.h"
#include "platform/notify/observer_token.h"

namespace quillix::notify {

using Handler = std::function<void()>;

// One registered handler. Once retired it is never called again: retiring
// waits for calls under way on other threads, and calls queued for later
// find it retired.
class Observer : public std::enable_shared_from_this<Observer> {
 public:
  Observer(Handler handler, dispatch::DispatchQueue* queue) : handler_(std::move(handler)), queue_(queue) {}

  // Calls the handler now, or queues the call on the observer's queue.
  void deliver();
  void retire();

 private:
  void call();

  Handler handler_;
  dispatch::DispatchQueue* queue_;
  std::mutex mutex_;
  std::condition_variable idle_;
  bool retired_ = false;
  std::vector<std::thread::id> calling_;
};

// The observers of a centre by name. Handlers are never called under its lock.
class ObserverRegistry {
 public:
  ObserverToken add(std::string name, Handler handler, dispatch::DispatchQueue* queue);
  // Retires the observer; false when the token names none.
  bool remove(ObserverToken token);
  // The observers registered for `name` at this moment.
  std::vector<std::shared_ptr<Observer>> observersOf(std::string_view name) const;
  // Every name that has an observer.
  std::vector<std::string> names() const;

 private:
  struct Entry {
    std::string name;
    std::shared_ptr<Observer> observer;
  };

  mutable std::mutex mutex_;
  std::map<std::uint64_t, Entry> entries_;
  std::uint64_t nextToken_ = 1;
};

}  // namespace quillix::notify
