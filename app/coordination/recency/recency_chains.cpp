#include "app/coordination/recency/recency_chains.h"

namespace quillix {

RecencyChains& RecencyChains::process() {
  static RecencyChains chains;
  return chains;
}

std::optional<RecencyCoordinator::Chain> RecencyChains::recalled(const std::string& learning) const {
  const std::lock_guard lock(mutex_);
  const auto found = chains_.find(learning);
  if (found == chains_.end()) return std::nullopt;
  return found->second;
}

void RecencyChains::remember(const std::string& learning, const std::optional<RecencyCoordinator::Chain>& chain) {
  const std::lock_guard lock(mutex_);
  if (chain) {
    chains_.insert_or_assign(learning, *chain);
  } else {
    chains_.erase(learning);
  }
}

}  // namespace quillix
