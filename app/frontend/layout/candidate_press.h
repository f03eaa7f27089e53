#pragma once

#include <cstdint>
#include <functional>

#include "app/engine/rows/input_candidate.h"

namespace quillix {

// A primary-button press on a candidate cell, waiting for its release.
struct CandidatePress {
  // The greatest travel between press and release of a click.
  static constexpr double kLargestTravel = 4;

  double x = 0;
  double y = 0;
  std::int64_t row = 0;
  std::int64_t column = 0;
  std::function<void()> commit;

  // Whether the pointer at (x, y) is still within a click of the press.
  bool near(double pointX, double pointY) const;
  // Whether a release at (x, y) over the cell (row, column) is a click.
  bool completesAt(double pointX, double pointY, std::int64_t releaseRow, std::int64_t releaseColumn) const {
    return near(pointX, pointY) && releaseRow == row && releaseColumn == column;
  }
};

// The row a press was made on is still the row in its cell: same index,
// text and generation (an absent generation equals only an absent one).
inline bool sameCandidate(const InputCandidate& a, const InputCandidate& b) {
  return a.index == b.index && a.text == b.text && a.generation == b.generation;
}

}  // namespace quillix
