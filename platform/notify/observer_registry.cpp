#include "platform/notify/observer_registry.h"

#include <algorithm>
#include <set>

namespace quillix::notify {

void Observer::deliver() {
  if (queue_ == nullptr) {
    call();
    return;
  }
  queue_->async([self = shared_from_this()] { self->call(); });
}

void Observer::call() {
  const std::thread::id me = std::this_thread::get_id();
  {
    std::lock_guard lock(mutex_);
    if (retired_) return;
    calling_.push_back(me);
  }
  struct Done {
    Observer& observer;
    std::thread::id me;
    ~Done() {
      std::lock_guard lock(observer.mutex_);
      observer.calling_.erase(std::find(observer.calling_.begin(), observer.calling_.end(), me));
      observer.idle_.notify_all();
    }
  } done{*this, me};
  handler_();
}

void Observer::retire() {
  const std::thread::id me = std::this_thread::get_id();
  std::unique_lock lock(mutex_);
  retired_ = true;
  // A handler that removes itself cannot wait for its own call.
  idle_.wait(lock, [&] {
    return std::all_of(calling_.begin(), calling_.end(), [&](std::thread::id caller) { return caller == me; });
  });
}

ObserverToken ObserverRegistry::add(std::string name, Handler handler, dispatch::DispatchQueue* queue) {
  auto observer = std::make_shared<Observer>(std::move(handler), queue);
  std::lock_guard lock(mutex_);
  std::uint64_t token = nextToken_++;
  entries_.emplace(token, Entry{std::move(name), std::move(observer)});
  return ObserverToken{token};
}

bool ObserverRegistry::remove(ObserverToken token) {
  std::shared_ptr<Observer> observer;
  {
    std::lock_guard lock(mutex_);
    auto found = entries_.find(token.value);
    if (found == entries_.end()) return false;
    observer = std::move(found->second.observer);
    entries_.erase(found);
  }
  observer->retire();
  return true;
}

std::vector<std::shared_ptr<Observer>> ObserverRegistry::observersOf(std::string_view name) const {
  std::vector<std::shared_ptr<Observer>> found;
  std::lock_guard lock(mutex_);
  for (const auto& [token, entry] : entries_) {
    if (entry.name == name) found.push_back(entry.observer);
  }
  return found;
}

std::vector<std::string> ObserverRegistry::names() const {
  std::set<std::string> names;
  std::lock_guard lock(mutex_);
  for (const auto& [token, entry] : entries_) names.insert(entry.name);
  return {names.begin(), names.end()};
}

}  // namespace quillix::notify
