#pragma once

#include <string>

namespace quillix::bridge {

// A reading spelled against keypad digits with whole syllables, syllable
// initials or a cut last syllable, whole syllables tried first; "" when the
// reading cannot spell the digits.
std::string abbreviated_nine_reading(const std::string& reading, const std::string& code);

}  // namespace quillix::bridge
