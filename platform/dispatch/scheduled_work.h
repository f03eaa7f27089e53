#pragma once

#include <memory>

namespace quillix::dispatch {

// The handle of delayed work or of a repeating timer. Cancelling it means the
// work never starts again; a run already under way finishes. Dropping the
// handle cancels nothing.
class ScheduledWork {
 public:
  struct State;

  ScheduledWork() = default;
  explicit ScheduledWork(std::shared_ptr<State> state) : state_(std::move(state)) {}

  void cancel() const;
  bool isCancelled() const;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace quillix::dispatch
