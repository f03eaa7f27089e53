#include "platform/dispatch/work_schedule.h"

#include "platform/dispatch/scheduled_work_state.h"

namespace quillix::dispatch {

using SteadyClock = std::chrono::steady_clock;

void WorkSchedule::add(Work work) {
  {
    std::lock_guard lock(mutex_);
    ready_.push_back(std::move(work));
  }
  changed_.notify_all();
  wake();
}

ScheduledWork WorkSchedule::addDelayed(Duration delay, Work work, std::optional<Duration> repeat) {
  auto state = std::make_shared<ScheduledWork::State>();
  if (delay < Duration::zero()) delay = Duration::zero();
  insertDelayed(Delayed{std::move(work), state, SteadyClock::now() + delay, repeat});
  return ScheduledWork(state);
}

void WorkSchedule::insertDelayed(Delayed delayed) {
  {
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    TimePoint due = delayed.due;
    delayed_.emplace(std::make_pair(due, sequence_++), std::move(delayed));
  }
  changed_.notify_all();
  wake();
}

void WorkSchedule::moveDueItems(TimePoint now) {
  while (!delayed_.empty() && delayed_.begin()->first.first <= now) {
    Delayed item = std::move(delayed_.begin()->second);
    delayed_.erase(delayed_.begin());
    if (item.state->status.load() == ScheduledWork::State::cancelled) continue;
    ready_.push_back([this, item = std::move(item)]() mutable {
      using Status = ScheduledWork::State::Status;
      if (!item.repeat) {
        Status expected = Status::pending;
        if (!item.state->status.compare_exchange_strong(expected, Status::started)) return;
        item.work();
        return;
      }
      if (item.state->status.load() == Status::cancelled) return;
      // The next run is scheduled first, so a run that throws keeps the timer.
      TimePoint next = item.due + *item.repeat;
      TimePoint now = SteadyClock::now();
      if (next <= now) next = now + *item.repeat;
      Work work = item.work;
      insertDelayed(Delayed{item.work, item.state, next, item.repeat});
      work();
    });
  }
}

std::optional<Work> WorkSchedule::nextDueBy(TimePoint moment) {
  std::unique_lock lock(mutex_);
  moveDueItems(moment);
  if (ready_.empty()) return std::nullopt;
  Work work = std::move(ready_.front());
  ready_.pop_front();
  return work;
}

std::optional<Work> WorkSchedule::next(std::optional<TimePoint> until) {
  std::unique_lock lock(mutex_);
  while (true) {
    TimePoint now = SteadyClock::now();
    moveDueItems(now);
    if (!ready_.empty()) {
      Work work = std::move(ready_.front());
      ready_.pop_front();
      return work;
    }
    if (stopped_) return std::nullopt;
    if (until && now >= *until) return std::nullopt;
    std::optional<TimePoint> wakeAt = until;
    if (!delayed_.empty()) {
      TimePoint due = delayed_.begin()->first.first;
      if (!wakeAt || due < *wakeAt) wakeAt = due;
    }
    if (wakeAt) {
      changed_.wait_until(lock, *wakeAt);
    } else {
      changed_.wait(lock);
    }
  }
}

void WorkSchedule::stop() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    moveDueItems(SteadyClock::now());
    delayed_.clear();
  }
  changed_.notify_all();
}

void WorkSchedule::setWakeHandler(std::function<void()> handler) {
  std::lock_guard lock(mutex_);
  wakeHandler_ = std::move(handler);
}

std::optional<WorkSchedule::TimePoint> WorkSchedule::nextDeadline() const {
  std::lock_guard lock(mutex_);
  if (delayed_.empty()) return std::nullopt;
  return delayed_.begin()->first.first;
}

void WorkSchedule::wake() {
  std::function<void()> handler;
  {
    std::lock_guard lock(mutex_);
    handler = wakeHandler_;
  }
  if (handler) handler();
}

}  // namespace quillix::dispatch
