#pragma once

#include <string>
#include <vector>

#include "platform/spell/spell_checker.h"

namespace quillix {

// The system's English words for typed letters (3 to 32 lower-case ASCII
// letters): the letters themselves when they are a correct word, then the
// checker's completions, then its guesses, duplicates kept. Empty for other
// letters, without asking the checker.
std::vector<std::string> systemEnglishWords(const std::string& letters, const spell::SpellChecker& checker);

// The same over the system spell checker; empty while its dictionary is
// still being opened. What the front end gives engines for mixed English.
std::vector<std::string> systemEnglishWords(const std::string& letters);

}  // namespace quillix
