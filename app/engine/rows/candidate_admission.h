#pragma once

#include <functional>
#include <string>

#include "app/engine/engine_bridge.h"
#include "app/engine/rows/input_candidate.h"

namespace quillix {

// Which rows may be shown: every text must pass the mainland text filter and
// the display test; rows of the bridge's own dictionary must also pass its
// reading filter, while personal, supplementary, mixed English and
// continuation rows carry readings of their own that the filter does not
// judge.
struct AppleCandidateAdmission {
  AppleCandidateAdmission() = delete;

  using Test = std::function<bool(const std::string&)>;

  static bool allows(EngineBridge& bridge, const InputCandidate& candidate, const Test& candidateIsDisplayable);
  // The text filter first: the given test runs only on texts it passes.
  static bool allows(EngineBridge& bridge, const std::string& text, const Test& displayable);
};

}  // namespace quillix
