#pragma once

#include <string>
#include <vector>

#include "app/engine/rows/input_candidate.h"

namespace quillix::testing {

// The texts of rows in their order: what the user sees in the panel.
inline std::vector<std::string> textsOf(const std::vector<InputCandidate>& rows) {
  std::vector<std::string> texts;
  for (const auto& row : rows) texts.push_back(row.text);
  return texts;
}

}  // namespace quillix::testing
