#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Text rules of the composition display: readings split into syllables,
// keypad letters, and caret positions counted in UTF-16 units.
namespace quillix::composition_text {

// The syllables of a reading: apostrophes count as blanks, empty pieces are
// dropped, each piece in its canonical spelling.
std::vector<std::string> readingParts(std::string_view reading);
// Those syllables joined without separators: the letters a reading spells.
std::string canonicalSpelling(std::string_view reading);
// Lower-cased, "ü" written "v", and "lue"/"nue" written "lve"/"nve".
std::string canonicalSyllable(std::string_view syllable);

// The reading split at blanks and apostrophes, empty pieces dropped.
std::vector<std::string> readingPieces(std::string_view reading);

// One letter under each key of digit input: the first letter of each
// syllable when there is one syllable per key, else the reading itself when
// its letters match the keys one to one; absent otherwise.
std::optional<std::string> keyAligned(std::string_view rawInput, std::string_view reading);

// Whether the input holds only keypad digits 2 to 9 (and at least one).
bool isKeypadDigits(std::string_view input);
// The middle letter of each keypad digit, joined with one blank: "94" shows "y h".
std::string middleLetters(std::string_view digits);

// The UTF-16 length of the first `bytes` bytes of a UTF-8 text, a sequence
// the cut splits or any invalid one counting as one replacement character.
std::size_t utf16LengthOfPrefix(std::string_view text, std::size_t bytes);
// The text with surrounding ASCII white space removed.
std::string_view trimmed(std::string_view text);
// The text with every blank removed.
std::string withoutBlanks(std::string_view text);

}  // namespace quillix::composition_text
