#pragma once

#include <span>
#include <string>
#include <string_view>

namespace quillix::semantic {

// The bundle's syllable list: one syllable a line, LF only. Fails with
// `invalidSyllable` unless every syllable is 1 to 8 ASCII lower-case letters
// and the list holds 300 to 600 of them, as the engine's start requires (such
// a list always fits its 8192 bytes).
std::string syllableList(std::span<const std::string_view> syllables);

}  // namespace quillix::semantic
