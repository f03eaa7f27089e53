#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/dispatch/dispatch_queue.h"
#include "platform/dispatch/scheduled_work_state.h"

namespace quillix::testing {

// A main queue under a virtual clock: work runs only when the test pumps
// it, and delayed work only once the test has moved the clock far enough.
class ManualQueue final : public dispatch::DispatchQueue {
 public:
  void async(dispatch::Work work) override { ready_.push_back(std::move(work)); }
  dispatch::ScheduledWork after(dispatch::Duration delay, dispatch::Work work) override {
    auto state = std::make_shared<dispatch::ScheduledWork::State>();
    delayed_.push_back({now_ + delay, sequence_++, std::move(work), state});
    return dispatch::ScheduledWork(state);
  }
  // Nothing the session schedules repeats; a timer here runs once.
  dispatch::ScheduledWork every(dispatch::Duration interval, dispatch::Work work) override {
    return after(interval, std::move(work));
  }
  bool isCurrent() const override { return true; }

  // Runs what is ready now, also what that queues.
  void drain() {
    while (!ready_.empty()) {
      auto work = std::move(ready_.front());
      ready_.erase(ready_.begin());
      work();
    }
  }
  // Moves the clock on, running delayed work in the order it falls due.
  void advance(dispatch::Duration by) {
    now_ += by;
    drain();
    for (;;) {
      auto due = std::find_if(delayed_.begin(), delayed_.end(), [this](const Delayed& d) { return d.due <= now_; });
      if (due == delayed_.end()) break;
      for (auto it = delayed_.begin(); it != delayed_.end(); ++it) {
        if (it->due <= now_ && (it->due < due->due || (it->due == due->due && it->sequence < due->sequence))) due = it;
      }
      auto item = std::move(*due);
      delayed_.erase(due);
      if (!dispatch::ScheduledWork(item.state).isCancelled()) item.work();
      drain();
    }
  }
  // Moves the clock on one step at a time, so that work queued with a delay
  // by delayed work runs too, until `done` holds or `steps` steps ran;
  // whether it held.
  bool advanceUntil(const std::function<bool()>& done, dispatch::Duration step, int steps) {
    for (int i = 0; i < steps && !done(); ++i) advance(step);
    return done();
  }
  std::size_t pendingReady() const { return ready_.size(); }
  std::size_t pendingDelayed() const {
    return static_cast<std::size_t>(std::count_if(delayed_.begin(), delayed_.end(), [](const Delayed& d) {
      return !dispatch::ScheduledWork(d.state).isCancelled();
    }));
  }

 private:
  struct Delayed {
    dispatch::Duration due;
    std::uint64_t sequence;
    dispatch::Work work;
    std::shared_ptr<dispatch::ScheduledWork::State> state;
  };
  dispatch::Duration now_{};
  std::uint64_t sequence_ = 0;
  std::vector<dispatch::Work> ready_;
  std::vector<Delayed> delayed_;
};

}  // namespace quillix::testing
