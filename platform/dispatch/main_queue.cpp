#include "platform/dispatch/main_queue.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>

#include "platform/dispatch/dispatch_error.h"
#include "platform/dispatch/run_work.h"
#include "platform/failure.h"

namespace quillix::dispatch {
namespace {

// How often a pump looks at its predicate while no work arrives.
constexpr Duration kPredicatePoll = std::chrono::milliseconds(2);

}  // namespace

MainQueue& MainQueue::shared() {
  // Never destroyed: work may still be queued by other threads at exit.
  static MainQueue* queue = new MainQueue();
  return *queue;
}

void MainQueue::async(Work work) { schedule_.add(std::move(work)); }

ScheduledWork MainQueue::after(Duration delay, Work work) {
  return schedule_.addDelayed(delay, std::move(work), std::nullopt);
}

ScheduledWork MainQueue::every(Duration interval, Work work) {
  return schedule_.addDelayed(interval, std::move(work), interval);
}

bool MainQueue::isCurrent() const {
  // The initial thread's id is the process id, also in a forked child.
  return ::syscall(SYS_gettid) == ::getpid();
}

void MainQueue::requireMainThread() const {
  if (!isCurrent()) fail(DispatchError::notMainThread);
}

bool MainQueue::runUntil(const std::function<bool()>& predicate, Duration timeout) {
  requireMainThread();
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!predicate()) {
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    if (std::optional<Work> work = schedule_.next(std::min(deadline, now + kPredicatePoll))) runWork(*work);
  }
  return true;
}

void MainQueue::drain() {
  requireMainThread();
  // Delayed work that falls due meanwhile waits for the loop's next turn,
  // so that events which arrived in between are served first.
  const auto began = std::chrono::steady_clock::now();
  while (std::optional<Work> work = schedule_.nextDueBy(began)) runWork(*work);
}

void MainQueue::setWakeHandler(std::function<void()> handler) { schedule_.setWakeHandler(std::move(handler)); }

std::optional<WorkSchedule::TimePoint> MainQueue::nextDeadline() const { return schedule_.nextDeadline(); }

}  // namespace quillix::dispatch
