#include "app/frontend/semantic/semantic_batch.h"

#include <algorithm>
#include <cmath>

#include "app/frontend/semantic/semantic_vocabulary.h"

namespace quillix {

SemanticBatch SemanticBatch::laidOut(const std::vector<std::vector<std::int32_t>>& candidates,
                                     const std::vector<std::int32_t>& before, const std::vector<std::int32_t>& after) {
  SemanticBatch batch;
  constexpr auto width = SemanticModelInput::width;
  for (std::size_t row = 0; row < SemanticModelInput::rows; ++row) {
    static const std::vector<std::int32_t> none;
    const auto& candidate = row < candidates.size() ? candidates[row] : none;
    const std::size_t space = room - candidate.size();
    const std::size_t takenBefore = std::min(space - std::min(space / 2, after.size()), before.size());
    const std::size_t takenAfter = std::min(space - takenBefore, after.size());

    std::vector<std::int32_t> sequence;
    sequence.reserve(width);
    sequence.push_back(SemanticVocabulary::classId);
    sequence.insert(sequence.end(), before.end() - static_cast<std::ptrdiff_t>(takenBefore), before.end());
    sequence.insert(sequence.end(), candidate.begin(), candidate.end());
    sequence.insert(sequence.end(), after.begin(), after.begin() + static_cast<std::ptrdiff_t>(takenAfter));
    sequence.push_back(SemanticVocabulary::separatorId);

    batch.starts[row] = 1 + takenBefore;
    batch.lengths[row] = candidate.size();
    for (std::size_t i = 0; i < sequence.size(); ++i) {
      batch.input.inputIds[row * width + i] = sequence[i];
      batch.input.attentionMask[row * width + i] = 1;
    }
  }
  return batch;
}

std::optional<double> SemanticBatch::score(std::span<const double> output, std::size_t row) const {
  double sum = 0;
  for (std::size_t j = 0; j < lengths[row]; ++j) {
    const double value = output[row * SemanticModelInput::width + starts[row] + j];
    if (!std::isfinite(value)) return std::nullopt;
    sum += value;
  }
  return sum / static_cast<double>(lengths[row]);
}

}  // namespace quillix
