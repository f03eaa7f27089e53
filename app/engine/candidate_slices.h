#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "app/engine/input_candidate.h"

namespace quillix::candidate_slices {

// The rows from `offset`, at most `limit` of them; offsets past the end give
// none.
inline std::vector<InputCandidate> slice(const std::vector<InputCandidate>& rows, std::int64_t offset,
                                         std::int64_t limit) {
  const auto size = static_cast<std::int64_t>(rows.size());
  if (offset < 0 || limit < 1 || offset >= size) return {};
  const auto end = offset + std::min(limit, size - offset);
  return {rows.begin() + offset, rows.begin() + end};
}

inline std::int64_t count(const std::vector<InputCandidate>& rows) { return static_cast<std::int64_t>(rows.size()); }

inline void append(std::vector<InputCandidate>& rows, std::vector<InputCandidate> more) {
  rows.insert(rows.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

}  // namespace quillix::candidate_slices
