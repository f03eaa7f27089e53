#pragma once

#include <atomic>

#include "platform/dispatch/scheduled_work.h"

namespace quillix::dispatch {

struct ScheduledWork::State {
  enum Status { pending, started, cancelled };
  // One-shot work moves from pending to started once; a timer stays pending
  // until it is cancelled.
  std::atomic<Status> status{pending};
};

}  // namespace quillix::dispatch
