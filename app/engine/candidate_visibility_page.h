#pragma once

#include <cstdint>
#include <vector>

namespace quillix {

// The admitted rows of one input revision, in display order, with how far
// the source behind them has been read.
template <typename Row>
struct CandidateVisibilityPage {
  std::vector<Row> rows;
  // Rows of the source read so far, admitted or not.
  std::int64_t sourceOffset = 0;
  // The source has no rows beyond `sourceOffset`.
  bool exhausted = false;
};

}  // namespace quillix
