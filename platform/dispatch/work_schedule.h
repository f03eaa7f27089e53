#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/dispatch/dispatch_queue.h"

namespace quillix::dispatch {

// The work of one queue: items ready to run in order, and delayed items by
// when they fall due. The thread that serves the queue takes items one at a
// time; any thread may add them.
class WorkSchedule {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  void add(Work work);
  ScheduledWork addDelayed(Duration delay, Work work, std::optional<Duration> repeat);

  // The next item that is ready, waiting until one is or `until` has come
  // (for ever without `until`). Nothing once `until` has passed, or once
  // stopped with nothing ready.
  std::optional<Work> next(std::optional<TimePoint> until);
  // The next item that is ready, or that fell due by `moment`; never waits.
  std::optional<Work> nextDueBy(TimePoint moment);

  // Delayed items not yet due are dropped and no new ones are taken; ready
  // items (also those added while they run) are still handed out.
  void stop();

  // Called, outside the lock, whenever work is added.
  void setWakeHandler(std::function<void()> handler);
  // When the earliest delayed item falls due.
  std::optional<TimePoint> nextDeadline() const;

 private:
  struct Delayed {
    Work work;
    std::shared_ptr<ScheduledWork::State> state;
    TimePoint due;
    std::optional<Duration> repeat;
  };

  void insertDelayed(Delayed delayed);
  void moveDueItems(TimePoint now);
  void wake();

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Work> ready_;
  // Keyed by due time, then by the order of scheduling.
  std::map<std::pair<TimePoint, std::uint64_t>, Delayed> delayed_;
  std::uint64_t sequence_ = 0;
  bool stopped_ = false;
  std::function<void()> wakeHandler_;
};

}  // namespace quillix::dispatch
