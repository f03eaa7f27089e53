#pragma once

#include <vector>

#include "app/engine/rows/input_candidate.h"
#include "app/frontend/session/candidate_reranker.h"

namespace quillix {

// The eligible rows in the order the scores give: a negative score s counts
// max(s, -2) x 0.65, any other score 0, a missing one -1.3, and every place
// further down 0.2 less; equal keys keep their order. Only the first
// `maximumRerankItems` rows take part.
inline constexpr std::size_t maximumRerankItems = 12;

std::vector<InputCandidate> semanticallyOrdered(const std::vector<InputCandidate>& eligible,
                                                const CandidateReranker::Scores& scores);

}  // namespace quillix
