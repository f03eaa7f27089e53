#include "platform/dispatch/scheduled_work.h"

#include "platform/dispatch/scheduled_work_state.h"

namespace quillix::dispatch {

void ScheduledWork::cancel() const {
  if (!state_) return;
  State::Status expected = State::pending;
  state_->status.compare_exchange_strong(expected, State::cancelled);
}

bool ScheduledWork::isCancelled() const { return state_ && state_->status.load() == State::cancelled; }

}  // namespace quillix::dispatch
