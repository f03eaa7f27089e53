#include "platform/http/network_metrics.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/http/task_metrics.h"

namespace quillix::http {
namespace {

struct Counters {
  std::mutex lock;
  std::map<InputNetworkLane, InputNetworkUsage> rows;
};

Counters& counters() {
  static Counters* store = new Counters();  // lives until the process ends
  return *store;
}

}  // namespace

void InputNetworkMetrics::record(const TaskMetrics& metrics, InputNetworkLane lane) {
  Counters& store = counters();
  std::lock_guard guard(store.lock);
  InputNetworkUsage& row = store.rows.try_emplace(lane, InputNetworkUsage{lane}).first->second;
  row.tasks += 1;
  for (const TransactionMetrics& t : metrics.transactions) {
    row.transactions += 1;
    row.requestHeaderBytes += std::max<std::int64_t>(t.requestHeaderBytes, 0);
    row.requestBodyBytes += std::max<std::int64_t>(t.requestBodyBytes, 0);
    row.responseHeaderBytes += std::max<std::int64_t>(t.responseHeaderBytes, 0);
    row.responseBodyBytes += std::max<std::int64_t>(t.responseBodyBytes, 0);
    if (t.fetchType != FetchType::networkLoad) continue;
    (t.reusedConnection ? row.reusedNetworkTransactions : row.nonReusedNetworkTransactions) += 1;
  }
}

std::vector<InputNetworkUsage> InputNetworkMetrics::snapshot() {
  Counters& store = counters();
  std::lock_guard guard(store.lock);
  std::vector<InputNetworkUsage> rows;
  for (InputNetworkLane lane : allNetworkLanes) {
    const auto found = store.rows.find(lane);
    rows.push_back(found == store.rows.end() ? InputNetworkUsage{lane} : found->second);
  }
  return rows;
}

void InputNetworkMetrics::resetForTesting() {
  Counters& store = counters();
  std::lock_guard guard(store.lock);
  store.rows.clear();
}

}  // namespace quillix::http
