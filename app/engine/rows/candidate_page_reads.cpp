#include "app/engine/rows/candidate_page_reads.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "app/engine/rows/candidate_slices.h"

namespace quillix {
namespace {

constexpr std::int64_t chunkRows = 64;
constexpr std::int64_t largestScanBudget = 256;

}  // namespace

CandidatePageReads::CandidatePageReads(EngineBridge& bridge, const CompositionState& composition)
    : bridge_(bridge), composition_(composition) {}

void CandidatePageReads::clearOutcome() {
  canContinue_ = false;
  wasDeferred_ = false;
}

CandidatePageReads::Slice CandidatePageReads::read(std::int64_t offset, std::int64_t limit, bool incremental,
                                                   std::int64_t maximumScannedRows, bool predictionComplete,
                                                   bool answering, const Source& ordered, const Admits& admits) {
  if (pageRevision_ != composition_.revision || pagePredictionComplete_ != predictionComplete) {
    pageRevision_ = composition_.revision;
    pagePredictionComplete_ = predictionComplete;
    page_ = {};
  }
  incremental_ = incremental;
  scanRemaining_ = std::clamp<std::int64_t>(maximumScannedRows, 0, largestScanBudget);
  bridgeReadPending_ = false;

  auto page = page_;
  const auto rowsPerChunk = answering ? std::min(limit, chunkRows) : chunkRows;
  std::int64_t wanted = 0;
  const bool overflows = __builtin_add_overflow(offset, limit, &wanted);
  if (!overflows) {
    std::int64_t chunksLeft = incremental ? 1 : std::numeric_limits<std::int64_t>::max();
    while (static_cast<std::int64_t>(page.rows.size()) < wanted && !page.exhausted && chunksLeft > 0) {
      --chunksLeft;
      const auto chunk = ordered(page.sourceOffset, rowsPerChunk);
      for (const auto& row : chunk)
        if (admits(row)) page.rows.push_back(row);
      page.sourceOffset += static_cast<std::int64_t>(chunk.size());
      if (static_cast<std::int64_t>(chunk.size()) == rowsPerChunk) continue;
      // A short chunk ends the source, unless a bounded read stopped at
      // its budget: then more rows may follow.
      if (!bridgeReadPending_) {
        page.exhausted = true;
      } else if (chunk.empty()) {
        break;
      }
    }
  }
  auto slice = overflows ? std::vector<InputCandidate>() : candidate_slices::slice(page.rows, offset, limit);

  Slice result;
  if (bridgeReadPending_) {
    // The chunk is dropped: the next call reads it again with a fresh
    // budget.
    canContinue_ = true;
    wasDeferred_ = true;
    result = {candidate_slices::slice(page_.rows, offset, limit), true};
  } else {
    page_ = std::move(page);
    const auto shown = static_cast<std::int64_t>(slice.size());
    canContinue_ = !page_.exhausted || offset + shown < static_cast<std::int64_t>(page_.rows.size());
    wasDeferred_ = incremental && !page_.exhausted && shown < limit;
    result = {std::move(slice), false};
  }
  incremental_ = false;
  return result;
}

std::int64_t CandidatePageReads::loadBridgeRows(std::int64_t offset, std::int64_t limit) {
  if (!incremental_) return bridge_.loadCandidateBatch(composition_.session, offset, limit);
  if (bridgeReadPending_) return 0;
  const auto loaded = bridge_.loadCandidateBatchBounded(composition_.session, offset, limit, scanRemaining_);
  scanRemaining_ = std::max<std::int64_t>(0, scanRemaining_ - bridge_.candidateBatchScanned(composition_.session));
  bridgeReadPending_ = bridge_.candidateBatchPending(composition_.session);
  return loaded;
}

void CandidatePageReads::forget() {
  pageRevision_ = -1;
  page_ = {};
}

}  // namespace quillix
