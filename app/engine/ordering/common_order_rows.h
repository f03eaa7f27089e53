#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "app/engine/rows/input_candidate.h"
#include "app/engine/rows/revision_rows.h"

namespace quillix {

// The head of the list in common-expression and recency order, kept for one
// input revision and prediction, with the common-word tier the first order
// gave each row: the second moves rows only within their tier.
class CommonOrderRows {
 public:
  // The ordered head, built first when it is stale; the tiers are noted
  // afresh while `build` runs.
  const std::vector<InputCandidate>& rows(std::int64_t revision, bool predictionComplete,
                                          const RevisionRows::Build& build);
  // Whether the head of `revision` and `predictionComplete` is built.
  bool holds(std::int64_t revision, bool predictionComplete) const {
    return predictionComplete_ == predictionComplete && rows_.holds(revision);
  }
  void noteTier(std::int64_t index, std::int64_t tier) { tiers_[index] = tier; }
  // The tier noted for the bridge row `index`; none when the row was not tiered.
  std::optional<std::int64_t> tier(std::int64_t index) const;
  void markStale() { rows_.markStale(); }

 private:
  RevisionRows rows_;
  bool predictionComplete_ = false;
  std::map<std::int64_t, std::int64_t> tiers_;
};

}  // namespace quillix
