#pragma once

#include <array>
#include <string_view>

namespace quillix {

// The syllables a remembered nine-key reading may hold and the syllable list
// offers, ü spelled v. Searched linearly by whole string.
extern const std::array<std::string_view, 424> pinyin_syllables;

// The syllables without a vowel under which the dictionary keys a few
// interjections (嗯 n and ng, 呣 m, 呒啥 m sha): no part of the table above,
// yet a learned word's reading may hold them.
extern const std::array<std::string_view, 4> interjection_syllables;

}  // namespace quillix
