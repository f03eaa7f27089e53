#pragma once

#include <vector>

#include "platform/http/network_lane.h"

namespace quillix::http {

namespace InputNetworkMetrics {

// A copy of every lane's counters: always five rows, in lane order, zero for
// a lane that has finished no task yet.
std::vector<InputNetworkUsage> snapshot();

// Forgets every count, as at the start of the process; for tests that share one.
void resetForTesting();

}  // namespace InputNetworkMetrics

}  // namespace quillix::http
