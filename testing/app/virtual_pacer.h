#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <list>
#include <mutex>
#include <vector>

#include "app/devices/device_sync_pacer.h"

namespace quillix::testing {

// Virtual time for the device sync model's tasks: a pause lasts until the
// test has advanced the time past its end, and the test can see how many
// workers are waiting in a pause.
class VirtualPacer final : public DeviceSyncPacer {
 public:
  using Duration = std::chrono::nanoseconds;

  void pause(Duration duration) override {
    std::unique_lock lock(mutex_);
    pauses_.push_back(duration);
    if (released_) return;
    const auto sleeper = sleepers_.insert(sleepers_.end(), Sleeper{now_ + duration});
    woken_.wait(lock, [&] { return released_ || sleeper->woken; });
    sleepers_.erase(sleeper);
  }

  // Moves the time on; pauses that have ended no longer count as waiting.
  void advance(Duration by) {
    std::lock_guard lock(mutex_);
    now_ += by;
    for (Sleeper& sleeper : sleepers_) sleeper.woken = sleeper.woken || sleeper.until <= now_;
    woken_.notify_all();
  }
  // Workers in a pause that has not ended.
  std::size_t waiting() const {
    std::lock_guard lock(mutex_);
    std::size_t count = 0;
    for (const Sleeper& sleeper : sleepers_) count += sleeper.woken ? 0 : 1;
    return count;
  }
  // Every pause asked for, in order.
  std::vector<Duration> pauses() const {
    std::lock_guard lock(mutex_);
    return pauses_;
  }
  // Ends every pause, now and later, so that the workers can finish.
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    woken_.notify_all();
  }

 private:
  struct Sleeper {
    Duration until;
    bool woken = false;
  };

  mutable std::mutex mutex_;
  std::condition_variable woken_;
  Duration now_{0};
  std::list<Sleeper> sleepers_;
  std::vector<Duration> pauses_;
  bool released_ = false;
};

}  // namespace quillix::testing
