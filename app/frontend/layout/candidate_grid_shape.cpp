#include "app/frontend/layout/candidate_grid_shape.h"

namespace quillix {

std::int64_t CandidateGridShape::columns() const {
  if (clipboard) return 1;
  return layout.columns(opened);
}

std::int64_t CandidateGridShape::rowCount() const {
  if (!opened) return 1;
  const std::int64_t perRow = columns();
  return itemCount <= 0 ? 0 : (itemCount + perRow - 1) / perRow;
}

std::int64_t CandidateGridShape::rawIndex(std::int64_t row, std::int64_t column) const {
  return base() + row * columns() + column;
}

std::optional<std::int64_t> CandidateGridShape::candidate(std::int64_t row, std::int64_t column) const {
  if (column >= columns()) return std::nullopt;
  return menuCandidate(row, column);
}

std::optional<std::int64_t> CandidateGridShape::menuCandidate(std::int64_t row, std::int64_t column) const {
  if (row < 0 || column < 0) return std::nullopt;
  const std::int64_t index = rawIndex(row, column);
  if (index < 0 || index >= itemCount) return std::nullopt;
  return index;
}

bool CandidateGridShape::showsShortcut(std::int64_t row, std::int64_t engineIndex) const {
  if (engineIndex == kClipboardSuggestionIndex) return false;
  return !opened || row == selected / columns();
}

std::string candidateAccessibleLabel(std::int64_t row, std::int64_t column, const std::string& text) {
  return "第" + std::to_string(row + 1) + "行，第" + std::to_string(column + 1) + "列，" + text;
}

std::string candidateHelp(std::int64_t engineIndex) {
  return engineIndex == kClipboardSuggestionIndex ? "点击粘贴；删除键隐藏" : "右键管理候选词频";
}

}  // namespace quillix
