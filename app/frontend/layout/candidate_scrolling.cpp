#include "app/frontend/layout/candidate_scrolling.h"

#include <algorithm>
#include <cmath>

namespace quillix {

VisibleRows VisibleRows::of(double top, double height, double pitch, std::int64_t rowCount) {
  if (rowCount <= 0 || height <= 0 || pitch <= 0) return {};
  const auto first = std::clamp<std::int64_t>(static_cast<std::int64_t>(std::floor(top / pitch)), 0, rowCount);
  const auto end =
      std::clamp<std::int64_t>(static_cast<std::int64_t>(std::ceil((top + height) / pitch)), first, rowCount);
  return {first, end - first};
}

std::optional<std::int64_t> CandidateScrolling::followedSelection(const CandidateGridShape& shape,
                                                                  const VisibleRows& visible) {
  if (visible.count <= 0 || shape.itemCount <= 0) return std::nullopt;
  const std::int64_t columns = shape.columns();
  const std::int64_t row = shape.selected / columns;
  const std::int64_t last = visible.first + visible.count - 1;
  if (row >= visible.first && row <= last) return std::nullopt;
  const std::int64_t target = row < visible.first ? visible.first : last;
  return std::min(target * columns + shape.selected % columns, shape.itemCount - 1);
}

bool CandidateScrolling::wantsMore(const CandidateGridShape& shape, double visibleBottom, double gridHeight) {
  return shape.itemCount >= shape.layout.pageSize() && gridHeight - visibleBottom <= kLoadMoreDistance;
}

double CandidateScrolling::showingRow(std::int64_t row, double pitch, double current, double height) {
  const double top = static_cast<double>(row) * pitch;
  if (top < current) return top;
  if (top + pitch > current + height) return std::max(top + pitch - height, 0.0);
  return current;
}

}  // namespace quillix
