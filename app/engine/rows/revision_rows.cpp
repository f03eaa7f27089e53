#include "app/engine/rows/revision_rows.h"

namespace quillix {

const std::vector<InputCandidate>& RevisionRows::rows(std::int64_t revision, const Build& build) {
  if (revision_ != revision) {
    revision_ = revision;
    rows_.clear();
    rows_ = build();
  }
  return rows_;
}

void RevisionRows::forget() {
  markStale();
  rows_.clear();
}

}  // namespace quillix
