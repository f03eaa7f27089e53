#pragma once

// What the lanes record of one finished task. Only the lanes themselves and
// tests include this header.

#include <cstdint>
#include <vector>

#include "platform/http/network_lane.h"

namespace quillix::http {

enum class FetchType { networkLoad, localCache, serverPush, unknown };

struct TransactionMetrics {
  std::int64_t requestHeaderBytes = 0;
  std::int64_t requestBodyBytes = 0;
  std::int64_t responseHeaderBytes = 0;
  std::int64_t responseBodyBytes = 0;
  FetchType fetchType = FetchType::networkLoad;
  bool reusedConnection = false;
};

struct TaskMetrics {
  std::vector<TransactionMetrics> transactions;
};

namespace InputNetworkMetrics {

// Adds one finished task to the lane's row; a negative byte count adds 0.
void record(const TaskMetrics& metrics, InputNetworkLane lane);

}  // namespace InputNetworkMetrics

}  // namespace quillix::http
