#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <utility>

namespace quillix {

// A value that tells its observers each time it is set, on the thread that
// sets it. Observers are removed by the token they were given.
template <typename Value>
class Published {
 public:
  using Observer = std::function<void(const Value&)>;

  explicit Published(Value initial = Value()) : value_(std::move(initial)) {}

  const Value& operator()() const { return value_; }

  void set(Value value) {
    value_ = std::move(value);
    // A copy, so an observer may remove itself or others while being told.
    const auto observers = observers_;
    for (const auto& [token, observer] : observers) observer(value_);
  }

  std::uint64_t observe(Observer observer) {
    observers_.emplace(++lastToken_, std::move(observer));
    return lastToken_;
  }
  void removeObserver(std::uint64_t token) { observers_.erase(token); }

 private:
  Value value_;
  std::map<std::uint64_t, Observer> observers_;
  std::uint64_t lastToken_ = 0;
};

}  // namespace quillix
