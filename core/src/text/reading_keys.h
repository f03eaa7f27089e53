#pragma once

#include <string>
#include <string_view>

namespace quillix::bridge {

// The key under which learned preferences of a pinyin reading are kept:
// letters only, syllables run together, "lue"/"nue" spelled "lve"/"nve".
// Empty when the input holds anything but lower-case letters, blanks and
// apostrophes.
std::string normalized_reading(std::string_view input);

// The reading as librime keys its user dictionary: whole syllables, one
// blank between each two, "lue"/"nue" spelled "lve"/"nve". Empty unless the
// input, split at blanks and apostrophes, holds nothing but syllables
// (those of the dictionary's interjections among them).
std::string syllable_reading(std::string_view input);

}  // namespace quillix::bridge
