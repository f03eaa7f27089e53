#pragma once

#include "platform/dispatch/dispatch_queue.h"

namespace quillix::dispatch {

// Runs one queued item; an exception it lets out is dropped.
inline void runWork(const Work& work) noexcept {
  try {
    work();
  } catch (...) {
  }
}

}  // namespace quillix::dispatch
