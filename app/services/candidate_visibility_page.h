#pragma once

#include <cstdint>
#include <vector>

namespace quillix {

// A page of displayable candidates as the composition engine fills it:
// its rows, how far into the source list filling it went, and whether the
// source has no more rows. The empty page has no rows, offset 0 and is not
// exhausted.
template <typename Row>
struct CandidateVisibilityPage {
  std::vector<Row> rows;
  std::int64_t sourceOffset = 0;
  bool exhausted = false;

  friend bool operator==(const CandidateVisibilityPage&, const CandidateVisibilityPage&) = default;
};

}  // namespace quillix
