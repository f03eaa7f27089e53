#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillix {

// The characters (grapheme clusters) of a text; none when it is not UTF-8,
// so that lexicon queries on unusable text answer nothing instead of failing.
std::vector<std::string> charactersOf(std::string_view text);

// The first and the last `count` characters (all of them when fewer).
std::string firstCharacters(const std::vector<std::string>& characters, std::size_t count);
std::string lastCharacters(const std::vector<std::string>& characters, std::size_t count);

// A character is a letter when its first code point is Alphabetic (Han
// ideographs included).
bool isLetter(std::string_view character);
// A non-empty UTF-8 text of letters only.
bool lettersOnly(std::string_view text);
// At least two characters, all the same one: a reduplicated word, or a key
// pressed again and again.
bool isRepeatedText(std::string_view text);

}  // namespace quillix
