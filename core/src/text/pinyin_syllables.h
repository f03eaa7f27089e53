#pragma once

#include <array>
#include <string_view>

namespace quillix {

// The syllables a remembered nine-key reading may hold and the syllable list
// offers, ü spelled v. Searched linearly by whole string.
extern const std::array<std::string_view, 424> pinyin_syllables;

}  // namespace quillix
