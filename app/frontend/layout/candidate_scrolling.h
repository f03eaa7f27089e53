#pragma once

#include <cstdint>
#include <optional>

#include "app/frontend/layout/candidate_grid_shape.h"

namespace quillix {

// The rows of the grid that a scroll position shows.
struct VisibleRows {
  std::int64_t first = 0;
  std::int64_t count = 0;

  // Rows that intersect [top, top + height) for rows of `pitch`.
  static VisibleRows of(double top, double height, double pitch, std::int64_t rowCount);
};

struct CandidateScrolling {
  // Scrolling asks for more rows this close to the end of the grid.
  static constexpr double kLoadMoreDistance = 80;

  // Where the selection goes when scrolling took its row out of view: the
  // first visible row when it was above, the last when below, in the same
  // column and never past the last candidate. Nothing while it is in view.
  static std::optional<std::int64_t> followedSelection(const CandidateGridShape& shape, const VisibleRows& visible);

  // Whether the grid scrolled near its end holds enough rows to load more.
  static bool wantsMore(const CandidateGridShape& shape, double visibleBottom, double gridHeight);

  // The scroll position that shows `row` with the least movement from
  // `current`, in a view `height` high.
  static double showingRow(std::int64_t row, double pitch, double current, double height);
};

}  // namespace quillix
