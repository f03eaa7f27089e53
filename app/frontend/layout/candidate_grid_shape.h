#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/services/desktop_candidate_layout.h"

namespace quillix {

// How the panel's candidates map onto its grid: one line of `collapsedCount`
// cells starting at `offset`, or the expanded grid of `expandedColumns` from
// the first candidate, or a single column in clipboard mode.
struct CandidateGridShape {
  std::int64_t itemCount = 0;
  std::int64_t selected = 0;
  std::int64_t offset = 0;
  bool opened = false;
  bool clipboard = false;
  DesktopCandidateLayout layout;

  static constexpr double kCollapsedRowHeight = 28;
  static constexpr double kExpandedRowHeight = 46;
  static constexpr double kCellSpacingX = 4;
  static constexpr double kCellSpacingY = 2;

  std::int64_t columns() const;
  // The index of the candidate in the first cell.
  std::int64_t base() const { return opened ? 0 : offset; }
  std::int64_t rowCount() const;
  double rowHeight() const { return opened ? kExpandedRowHeight : kCollapsedRowHeight; }
  // A row's height with the spacing below it.
  double rowPitch() const { return rowHeight() + kCellSpacingY; }

  // The index the cell shows, without checking it against the candidates.
  std::int64_t rawIndex(std::int64_t row, std::int64_t column) const;
  // The candidate in a cell: nothing for a negative row or column, a column
  // past the last, or an index outside the candidates.
  std::optional<std::int64_t> candidate(std::int64_t row, std::int64_t column) const;
  // The index within the candidates of a cell, ignoring the column bound:
  // what a context menu request over that cell names.
  std::optional<std::int64_t> menuCandidate(std::int64_t row, std::int64_t column) const;

  // The digit beside a cell whose candidate has the engine index
  // `engineIndex`: never on a clipboard suggestion, and in the
  // expanded grid only on the selection's row.
  bool showsShortcut(std::int64_t row, std::int64_t engineIndex) const;
};

// The index that marks a clipboard suggestion row.
inline constexpr std::int64_t kClipboardSuggestionIndex = -2;

// What assistive technology reads for a cell; rows and columns from 0.
std::string candidateAccessibleLabel(std::int64_t row, std::int64_t column, const std::string& text);
std::string candidateHelp(std::int64_t engineIndex);

}  // namespace quillix
