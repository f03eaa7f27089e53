#include "app/frontend/session/candidate_rerank_order.h"

#include <algorithm>
#include <string>
#include <utility>

namespace quillix {

std::vector<InputCandidate> semanticallyOrdered(const std::vector<InputCandidate>& eligible,
                                                const CandidateReranker::Scores& scores) {
  const auto count = std::min(eligible.size(), maximumRerankItems);
  std::vector<std::pair<double, std::size_t>> keyed;
  for (std::size_t i = 0; i < count; ++i) {
    const auto score = scores.find(std::to_string(i));
    double key = -1.3;
    if (score != scores.end()) key = score->second < 0 ? std::max(score->second, -2.0) * 0.65 : 0.0;
    keyed.emplace_back(key - 0.2 * static_cast<double>(i), i);
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<InputCandidate> ordered;
  for (const auto& [key, position] : keyed) ordered.push_back(eligible[position]);
  return ordered;
}

}  // namespace quillix
