#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <type_traits>

#include "platform/dispatch/scheduled_work.h"

namespace quillix::dispatch {

using Work = std::function<void()>;
using Duration = std::chrono::steady_clock::duration;

// A delay given in fractional seconds (0.15 → 150 ms).
inline Duration seconds(double value) {
  return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(value));
}

// A queue that runs work one item at a time, in the order it was queued, on
// one thread. Work that throws from `async`, `after` or a timer has its
// exception dropped, so one faulty item cannot end the process.
class DispatchQueue {
 public:
  virtual ~DispatchQueue() = default;

  virtual void async(Work work) = 0;
  // Runs `work` once `delay` has passed, unless cancelled first.
  virtual ScheduledWork after(Duration delay, Work work) = 0;
  // Runs `work` every `interval`, the first time one interval from now,
  // until cancelled. Runs that fall behind are not made up for.
  virtual ScheduledWork every(Duration interval, Work work) = 0;
  // Whether the calling thread is the queue's own.
  virtual bool isCurrent() const = 0;

  // Runs `work` on the queue and waits for it: returns its result or
  // rethrows its exception. Called from the queue itself, it runs inline.
  template <typename Callable>
  std::invoke_result_t<Callable&> sync(Callable&& work) {
    using Result = std::invoke_result_t<Callable&>;
    if (isCurrent()) return work();
    // The task is shared with the queued item, so whichever side finishes
    // last frees it.
    auto task = std::make_shared<std::packaged_task<Result()>>(std::ref(work));
    std::future<Result> done = task->get_future();
    async([task] { (*task)(); });
    return done.get();
  }
};

}  // namespace quillix::dispatch
