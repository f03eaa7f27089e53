#pragma once

#include <string>
#include <string_view>

namespace quillix::bridge {

// The key under which learned preferences of a pinyin reading are kept:
// letters only, syllables run together, "lue"/"nue" spelled "lve"/"nve".
// Empty when the input holds anything but lower-case letters, blanks and
// apostrophes.
std::string normalized_reading(std::string_view input);

}  // namespace quillix::bridge
