#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "app/frontend/semantic/semantic_model.h"

namespace quillix {

// Up to four candidates, each in its own row between as much of the text
// before and after the caret as fits: [CLS], before, candidate, after,
// [SEP]. The context is shared out so that the text after gets at most half
// of the room, the text before the rest.
struct SemanticBatch {
  // Room for context and candidate between the two markers.
  static constexpr std::size_t room = SemanticModelInput::width - 2;

  SemanticModelInput input;
  // Where each row's candidate starts, and its length.
  std::array<std::size_t, SemanticModelInput::rows> starts{};
  std::array<std::size_t, SemanticModelInput::rows> lengths{};

  // `candidates` has at most four entries of at most `room` ids each; a row
  // beyond them holds the context alone.
  static SemanticBatch laidOut(const std::vector<std::vector<std::int32_t>>& candidates,
                               const std::vector<std::int32_t>& before, const std::vector<std::int32_t>& after);

  // The mean of the model's log probabilities over the candidate of `row`;
  // none when one of them is not a finite number. `output` holds
  // rows × width numbers.
  std::optional<double> score(std::span<const double> output, std::size_t row) const;
};

}  // namespace quillix
