#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "app/coordination/recency/recency_coordinator.h"

namespace quillix {

// The same-day chain of recency observations of each learning (a storage
// folder in one personal epoch), for the life of the process. Every hidden
// checkpoint works through a coordinator of its own; without this each one
// would start a new chain and the user's own typing would never be dated.
class RecencyChains {
 public:
  static RecencyChains& process();

  std::optional<RecencyCoordinator::Chain> recalled(const std::string& learning) const;
  // Nothing forgets the chain of `learning`.
  void remember(const std::string& learning, const std::optional<RecencyCoordinator::Chain>& chain);

 private:
  mutable std::mutex mutex_;
  std::map<std::string, RecencyCoordinator::Chain> chains_;
};

}  // namespace quillix
