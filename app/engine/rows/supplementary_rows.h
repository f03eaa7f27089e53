#pragma once

#include <string>
#include <vector>

#include "app/engine/cycle/composition_state.h"
#include "app/engine/engine_bridge.h"
#include "app/engine/rows/input_candidate.h"
#include "kit/lexicon/supplementary_lexicon.h"

namespace quillix {

// The supplementary lexicon's rows for the unselected input: texts given
// for typed triggers, read afresh at every ask since a lookup is cheap.
class SupplementaryRows {
 public:
  SupplementaryRows(EngineBridge& bridge, const CompositionState& composition);

  // None in English input or with the cursor inside the input.
  std::vector<InputCandidate> rows(const std::string& raw) const;
  // Whether `candidate` is one of those rows.
  bool holds(const InputCandidate& candidate, const std::string& raw) const;

 private:
  EngineBridge& bridge_;
  const CompositionState& composition_;
  SupplementaryLexicon lexicon_;
};

}  // namespace quillix
