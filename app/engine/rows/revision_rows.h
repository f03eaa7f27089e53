#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "app/engine/rows/input_candidate.h"

namespace quillix {

// Rows derived from one input revision, kept while it lasts: every chunk of
// a page read asks for them again.
class RevisionRows {
 public:
  using Build = std::function<std::vector<InputCandidate>()>;

  // The rows of `revision`, built first when they are stale; asked again
  // while `build` runs, they are none.
  const std::vector<InputCandidate>& rows(std::int64_t revision, const Build& build);
  // Whether the rows of `revision` are built, or being built.
  bool holds(std::int64_t revision) const { return revision_ == revision; }
  // Built again at the next ask: a deferred read left them partial.
  void markStale() { revision_ = -1; }
  void forget();

 private:
  std::vector<InputCandidate> rows_;
  std::int64_t revision_ = -1;
};

}  // namespace quillix
