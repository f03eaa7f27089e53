#pragma once

#include "platform/dispatch/dispatch_queue.h"

namespace quillix {

// The background queue on which settings pages read shared data, so that the
// main thread never waits for a file.
dispatch::DispatchQueue& settingsReadQueue();

}  // namespace quillix
