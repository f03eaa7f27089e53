#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "app/engine/cycle/composition_state.h"
#include "app/engine/engine_bridge.h"
#include "app/engine/rows/input_candidate.h"
#include "app/services/candidate_visibility_page.h"

namespace quillix {

// The page of admitted rows shown for one input revision and the read that
// fills it: a bounded read scans at most its budget of bridge rows, and one
// that stopped there is taken up again by the next call, so a slow list
// never holds a key up.
class CandidatePageReads {
 public:
  // Rows of the ordered source from `offset`, at most `limit`.
  using Source = std::function<std::vector<InputCandidate>(std::int64_t offset, std::int64_t limit)>;
  using Admits = std::function<bool(const InputCandidate&)>;
  struct Slice {
    std::vector<InputCandidate> rows;
    // The bridge stopped at the budget: the chunk was dropped and the rows
    // are those the page held before, so every source built during the
    // read must be built afresh.
    bool deferred = false;
  };

  CandidatePageReads(EngineBridge& bridge, const CompositionState& composition);

  // A call refused before reading reports neither more rows nor deferral.
  void clearOutcome();
  // The page's rows at [offset, offset + limit), reading the source 64 rows
  // at a time until they are there or it ends, or `limit` rows at a time
  // for a key's answer (`answering`), which waits for no more rows than it
  // shows; an incremental read reads at most one chunk and scans at most
  // `maximumScannedRows` bridge rows.
  Slice read(std::int64_t offset, std::int64_t limit, bool incremental, std::int64_t maximumScannedRows,
             bool predictionComplete, bool answering, const Source& ordered, const Admits& admits);
  // Loads bridge rows into the session's batch, within the budget during an
  // incremental read and none once it stopped; how many were loaded.
  std::int64_t loadBridgeRows(std::int64_t offset, std::int64_t limit);
  // The page is built again at the next read.
  void forget();

  // After the last call: more rows can be had; the slice is short because
  // work was put off.
  bool canContinue() const { return canContinue_; }
  bool wasDeferred() const { return wasDeferred_; }

 private:
  EngineBridge& bridge_;
  const CompositionState& composition_;
  CandidateVisibilityPage<InputCandidate> page_;
  std::int64_t pageRevision_ = -1;
  bool pagePredictionComplete_ = false;
  bool incremental_ = false;
  std::int64_t scanRemaining_ = 0;
  bool bridgeReadPending_ = false;
  bool canContinue_ = false;
  bool wasDeferred_ = false;
};

}  // namespace quillix
