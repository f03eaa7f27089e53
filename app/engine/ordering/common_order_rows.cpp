#include "app/engine/ordering/common_order_rows.h"

namespace quillix {

const std::vector<InputCandidate>& CommonOrderRows::rows(std::int64_t revision, bool predictionComplete,
                                                         const RevisionRows::Build& build) {
  if (predictionComplete_ != predictionComplete) {
    predictionComplete_ = predictionComplete;
    rows_.markStale();
  }
  return rows_.rows(revision, [&] {
    tiers_.clear();
    return build();
  });
}

std::optional<std::int64_t> CommonOrderRows::tier(std::int64_t index) const {
  const auto found = tiers_.find(index);
  if (found == tiers_.end()) return std::nullopt;
  return found->second;
}

}  // namespace quillix
