#pragma once

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "app/engine/rows/input_candidate.h"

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

// The rows without those whose text an earlier row has.
inline std::vector<InputCandidate> firstOfEachText(const std::vector<InputCandidate>& rows) {
  std::vector<InputCandidate> kept;
  std::set<std::string> seen;
  for (const auto& row : rows)
    if (seen.insert(row.text).second) kept.push_back(row);
  return kept;
}

// Fills `page` up to `limit` rows from later rows of a source, read `chunk`
// at a time from `from` on: rows `passOver` names are left out, and so are
// the first `skip` of the others. Reading stops after a short chunk.
template <typename Read, typename PassOver>
void fill(std::vector<InputCandidate>& page, std::int64_t limit, std::int64_t skip, std::int64_t from,
          std::int64_t chunk, Read read, PassOver passOver) {
  for (std::int64_t next = from; count(page) < limit;) {
    const std::vector<InputCandidate> rows = read(next, chunk);
    next += count(rows);
    for (const auto& row : rows) {
      if (count(page) >= limit) break;
      if (passOver(row)) continue;
      if (skip > 0) {
        --skip;
        continue;
      }
      page.push_back(row);
    }
    if (count(rows) < chunk) break;
  }
}

}  // namespace quillix::candidate_slices
