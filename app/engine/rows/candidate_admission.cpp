#include "app/engine/rows/candidate_admission.h"

namespace quillix {

bool AppleCandidateAdmission::allows(EngineBridge& bridge, const InputCandidate& candidate,
                                     const Test& candidateIsDisplayable) {
  if (!candidateIsDisplayable(candidate.text)) return false;
  if (candidate.personalID || candidate.supplementaryTrigger || candidate.latinInput || candidate.continuationContext)
    return true;
  return bridge.candidateReadingAllowed(candidate.text, candidate.comment);
}

bool AppleCandidateAdmission::allows(EngineBridge& bridge, const std::string& text, const Test& displayable) {
  return bridge.candidateTextAllowed(text) && displayable(text);
}

}  // namespace quillix
