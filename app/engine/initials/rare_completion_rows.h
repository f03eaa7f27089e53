#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/engine/cycle/composition_state.h"
#include "app/engine/engine_bridge.h"
#include "app/engine/ordering/common_word_prior.h"
#include "app/engine/prediction/prediction_context.h"
#include "app/engine/rows/input_candidate.h"
#include "app/engine/rows/source_reads.h"

namespace quillix {

// The common characters whose syllable continues two to five typed letters,
// offered when the letters spelled in full give only rare characters; kept
// for the input revision they were found for.
class RareCompletionRows {
 public:
  RareCompletionRows(EngineBridge& bridge, const CompositionState& composition, const PredictionContext& context,
                     const std::set<std::string>& completeSyllables,
                     const std::unique_ptr<CommonWordPrior>& commonWords,
                     const std::function<bool(const std::string&)>& candidateIsDisplayable)
      : bridge_(bridge),
        composition_(composition),
        context_(context),
        completeSyllables_(completeSyllables),
        commonWords_(commonWords),
        candidateIsDisplayable_(candidateIsDisplayable) {}
  RareCompletionRows(const RareCompletionRows&) = delete;
  RareCompletionRows& operator=(const RareCompletionRows&) = delete;

  std::vector<InputCandidate> rows(const SourceReads& reads);
  // Found afresh at the next read.
  void markStale() { rareCompletionRevision_ = -1; }

 private:
  EngineBridge& bridge_;
  const CompositionState& composition_;
  const PredictionContext& context_;
  const std::set<std::string>& completeSyllables_;
  const std::unique_ptr<CommonWordPrior>& commonWords_;
  const std::function<bool(const std::string&)>& candidateIsDisplayable_;

  std::vector<InputCandidate> rareCompletionRows_;
  std::int64_t rareCompletionRevision_ = -1;
};

}  // namespace quillix
