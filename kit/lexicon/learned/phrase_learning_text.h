#pragma once

#include <string_view>

namespace quillix {

// Which texts may be learned as a phrase.
struct PhraseLearningText {
  // Not empty, at most 256 UTF-16 units, and free of emoji, pictographs,
  // dingbats, their joiners and selectors, and control or format characters.
  static bool isStorable(std::string_view text);
};

}  // namespace quillix
