#pragma once

#include <string>
#include <vector>

#include "platform/spell/spell_checker.h"

namespace quillix::MacEnglishDictionary {

// English words for a prefix of 3 to 32 lower-case ASCII letters: the prefix
// itself when it is a correct word, then the checker's completions, then its
// guesses, duplicates kept. Empty for any other prefix, without asking.
std::vector<std::string> completions(const std::string& prefix, const spell::SpellChecker& checker);

}  // namespace quillix::MacEnglishDictionary
