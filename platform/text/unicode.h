#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillix::text {

// Every function here takes UTF-8 and fails with `invalidUtf8` on anything else.

// Canonical composition (NFC), and whether a text is in that form already.
std::string nfc(std::string_view text);
bool isNfc(std::string_view text);

// Canonical decomposition (NFD).
std::string nfd(std::string_view text);

// The text in Latin letters (Han readings with their tone marks, other
// scripts romanised); none when the transform is unavailable or gives nothing.
std::optional<std::string> latinTransliteration(std::string_view text);

// The text decomposed with its non-spacing marks dropped, so that accented
// letters lose their accents.
std::string withoutDiacritics(std::string_view text);

// Default Unicode lower-casing, the same in every locale.
std::string lowercased(std::string_view text);

// The text without the white space and line breaks (the White_Space
// property) at either end.
std::string trimmedWhiteSpace(std::string_view text);

// Whether `query` occurs in `text`, both lower-cased under the process's
// locale, case-folded and composed, so that "HAO" contains "hao".
bool containsIgnoringCase(std::string_view text, std::string_view query);

// Extended grapheme clusters: what a reader counts as characters.
std::vector<std::string> graphemes(std::string_view text);
std::size_t graphemeCount(std::string_view text);

// Whether the scalar joins the character before it into one grapheme
// cluster when that character is an ordinary one (no control, Hangul
// jamo, regional indicator or prepended mark): an extending or spacing
// mark, or a zero width joiner.
bool continuesCharacter(char32_t scalar);

// The Unicode general category of a scalar.
enum class GeneralCategory {
  uppercaseLetter,
  lowercaseLetter,
  titlecaseLetter,
  modifierLetter,
  otherLetter,
  nonspacingMark,
  spacingMark,
  enclosingMark,
  decimalNumber,
  letterNumber,
  otherNumber,
  connectorPunctuation,
  dashPunctuation,
  openPunctuation,
  closePunctuation,
  initialPunctuation,
  finalPunctuation,
  otherPunctuation,
  mathSymbol,
  currencySymbol,
  modifierSymbol,
  otherSymbol,
  spaceSeparator,
  lineSeparator,
  paragraphSeparator,
  control,
  format,
  surrogate,
  privateUse,
  unassigned,
};

GeneralCategory generalCategory(char32_t scalar);

// The binary property Alphabetic (letters, Han ideographs, kana, letter-like marks).
bool isAlphabetic(char32_t scalar);

// The binary property Ideographic (Han ideographs of every plane, and a few
// ideographic marks).
bool isIdeographic(char32_t scalar);

// The Unicode numeric type of a scalar.
enum class NumericType { none, decimal, digit, numeric };

NumericType numericType(char32_t scalar);

}  // namespace quillix::text
