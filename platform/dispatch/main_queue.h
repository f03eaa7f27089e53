#pragma once

#include <functional>
#include <optional>

#include "platform/dispatch/dispatch_queue.h"
#include "platform/dispatch/work_schedule.h"

namespace quillix::dispatch {

// The queue of the main thread (the process's initial thread). Its work runs
// only while the main thread pumps it: tests through `runUntil` and `drain`,
// the application from its event loop, which the wake handler tells when
// work arrives.
class MainQueue final : public DispatchQueue {
 public:
  static MainQueue& shared();

  void async(Work work) override;
  ScheduledWork after(Duration delay, Work work) override;
  ScheduledWork every(Duration interval, Work work) override;
  // True on the process's initial thread.
  bool isCurrent() const override;

  // Runs main-queue work until `predicate` holds, for at most `timeout`;
  // whether it held. The predicate is checked before and after each item
  // and at least every few milliseconds, so it may also watch other threads.
  // Main thread only (`notMainThread` elsewhere).
  bool runUntil(const std::function<bool()>& predicate, Duration timeout);
  // Runs every item that is ready now, also those they queue at once; delayed
  // items that fall due while it runs are left for the next call. Main
  // thread only.
  void drain();

  // Called from the thread that adds work, whenever work arrives.
  void setWakeHandler(std::function<void()> handler);
  // When the earliest delayed item falls due, for an owner that keeps a timer.
  std::optional<WorkSchedule::TimePoint> nextDeadline() const;

 private:
  MainQueue() = default;
  void requireMainThread() const;

  WorkSchedule schedule_;
};

}  // namespace quillix::dispatch
