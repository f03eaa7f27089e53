#include "platform/text/unicode.h"

#include <unicode/brkiter.h>
#include <unicode/bytestream.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>

#include "platform/failure.h"
#include "platform/text/text_error.h"
#include "platform/text/utf8.h"

namespace quillix::text {
namespace {

bool isAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

icu::UnicodeString unicodeOf(std::string_view text) {
  requireUtf8(text);
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
}

std::string utf8Of(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

void requireSuccess(UErrorCode status) {
  if (U_FAILURE(status)) fail(TextError::libraryFailure);
}

// Making a break iterator costs far more than using one: each thread keeps
// its own.
icu::BreakIterator& characterBreaks() {
  thread_local std::unique_ptr<icu::BreakIterator> breaks = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> made(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    requireSuccess(status);
    return made;
  }();
  return *breaks;
}

// Scalars that are a character of their own beside anything: ASCII but the
// carriage return, and the unified ideographs. Readings and most candidate
// texts are made of nothing else.
bool standsAlone(char32_t scalar) {
  return (scalar < 0x80 && scalar != '\r') || (scalar >= 0x3400 && scalar <= 0x4DBF) ||
         (scalar >= 0x4E00 && scalar <= 0x9FFF) || (scalar >= 0x20000 && scalar <= 0x3134F);
}

std::size_t sequenceLength(char lead) {
  const auto byte = static_cast<unsigned char>(lead);
  return byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
}

// Calls `each` with the byte range of every grapheme cluster.
template <typename Each>
void forEachGrapheme(std::string_view text, Each each) {
  requireUtf8(text);
  const std::u32string all = scalars(text);
  if (std::all_of(all.begin(), all.end(), standsAlone)) {
    for (std::size_t at = 0, length = 0; at < text.size(); at += length) {
      length = sequenceLength(text[at]);
      each(text.substr(at, length));
    }
    return;
  }
  UErrorCode status = U_ZERO_ERROR;
  UText source = UTEXT_INITIALIZER;
  utext_openUTF8(&source, text.data(), static_cast<std::int64_t>(text.size()), &status);
  requireSuccess(status);
  icu::BreakIterator& breaks = characterBreaks();
  breaks.setText(&source, status);
  if (U_FAILURE(status)) {
    utext_close(&source);
    fail(TextError::libraryFailure);
  }
  try {
    std::int32_t start = breaks.first();
    for (std::int32_t end = breaks.next(); end != icu::BreakIterator::DONE; start = end, end = breaks.next()) {
      each(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
    }
  } catch (...) {
    utext_close(&source);
    throw;
  }
  // The iterator keeps its own shallow copy of the source; it stays valid
  // until the next setText.
  utext_close(&source);
}

const icu::Normalizer2& nfcNormalizer() {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
  requireSuccess(status);
  return *normalizer;
}

icu::UnicodeString decomposed(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* normalizer = icu::Normalizer2::getNFDInstance(status);
  requireSuccess(status);
  auto result = normalizer->normalize(unicodeOf(text), status);
  requireSuccess(status);
  return result;
}

// Building the transform reads ICU's rule data: done once, and each use
// takes the lock, since a transliterator is not safe to share unguarded.
struct LatinTransform {
  std::mutex lock;
  std::unique_ptr<icu::Transliterator> transform;

  LatinTransform() {
    UErrorCode status = U_ZERO_ERROR;
    transform.reset(icu::Transliterator::createInstance("Any-Latin", UTRANS_FORWARD, status));
    if (U_FAILURE(status)) transform.reset();
  }
};

LatinTransform& latinTransform() {
  static LatinTransform shared;
  return shared;
}

}  // namespace

std::string nfd(std::string_view text) { return utf8Of(decomposed(text)); }

std::optional<std::string> latinTransliteration(std::string_view text) {
  auto unicode = unicodeOf(text);
  auto& latin = latinTransform();
  if (!latin.transform) return std::nullopt;
  {
    std::lock_guard guard(latin.lock);
    latin.transform->transliterate(unicode);
  }
  if (unicode.isEmpty()) return std::nullopt;
  return utf8Of(unicode);
}

std::string withoutDiacritics(std::string_view text) {
  const auto unicode = decomposed(text);
  icu::UnicodeString kept;
  for (std::int32_t i = 0; i < unicode.length();) {
    const UChar32 scalar = unicode.char32At(i);
    if (u_charType(scalar) != U_NON_SPACING_MARK) kept.append(scalar);
    i += U16_LENGTH(scalar);
  }
  return utf8Of(kept);
}

bool isNfc(std::string_view text) {
  requireUtf8(text);
  UErrorCode status = U_ZERO_ERROR;
  const bool normalized =
      nfcNormalizer().isNormalizedUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())), status);
  requireSuccess(status);
  return normalized;
}

std::string nfc(std::string_view text) {
  // Most text is composed already; checking is cheaper than normalising.
  if (isAscii(text) || isNfc(text)) return std::string(text);
  UErrorCode status = U_ZERO_ERROR;
  std::string out;
  icu::StringByteSink<std::string> sink(&out);
  nfcNormalizer().normalizeUTF8(0, icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())), sink,
                                nullptr, status);
  requireSuccess(status);
  return out;
}

bool continuesCharacter(char32_t scalar) {
  switch (u_getIntPropertyValue(static_cast<UChar32>(scalar), UCHAR_GRAPHEME_CLUSTER_BREAK)) {
    case U_GCB_EXTEND:
    case U_GCB_ZWJ:
    case U_GCB_SPACING_MARK:
      return true;
    default:
      return false;
  }
}

std::string lowercased(std::string_view text) {
  // Lower-casing maps no ASCII letter outside ASCII: readings and typed keys
  // need no conversion to UTF-16.
  if (isAscii(text)) {
    std::string out(text);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  icu::UnicodeString unicode = unicodeOf(text);
  unicode.toLower(icu::Locale::getRoot());
  return utf8Of(unicode);
}

std::string trimmedWhiteSpace(std::string_view text) {
  const std::u32string all = scalars(text);
  const auto blank = [](char32_t scalar) { return u_isUWhiteSpace(static_cast<UChar32>(scalar)) != 0; };
  std::size_t first = 0;
  std::size_t end = all.size();
  while (first < end && blank(all[first])) ++first;
  while (end > first && blank(all[end - 1])) --end;
  return utf8(std::u32string_view(all).substr(first, end - first));
}

bool containsIgnoringCase(std::string_view text, std::string_view query) {
  const auto folded = [](std::string_view part) {
    icu::UnicodeString unicode = unicodeOf(part);
    unicode.toLower(icu::Locale::getDefault());
    unicode.foldCase();
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString composed = nfcNormalizer().normalize(unicode, status);
    requireSuccess(status);
    return composed;
  };
  const icu::UnicodeString needle = folded(query);
  return needle.isEmpty() || folded(text).indexOf(needle) >= 0;
}

std::vector<std::string> graphemes(std::string_view text) {
  std::vector<std::string> out;
  forEachGrapheme(text, [&](std::string_view cluster) { out.emplace_back(cluster); });
  return out;
}

std::size_t graphemeCount(std::string_view text) {
  std::size_t count = 0;
  forEachGrapheme(text, [&](std::string_view) { ++count; });
  return count;
}

GeneralCategory generalCategory(char32_t scalar) {
  using enum GeneralCategory;
  switch (u_charType(static_cast<UChar32>(scalar))) {
    case U_UPPERCASE_LETTER: return uppercaseLetter;
    case U_LOWERCASE_LETTER: return lowercaseLetter;
    case U_TITLECASE_LETTER: return titlecaseLetter;
    case U_MODIFIER_LETTER: return modifierLetter;
    case U_OTHER_LETTER: return otherLetter;
    case U_NON_SPACING_MARK: return nonspacingMark;
    case U_COMBINING_SPACING_MARK: return spacingMark;
    case U_ENCLOSING_MARK: return enclosingMark;
    case U_DECIMAL_DIGIT_NUMBER: return decimalNumber;
    case U_LETTER_NUMBER: return letterNumber;
    case U_OTHER_NUMBER: return otherNumber;
    case U_CONNECTOR_PUNCTUATION: return connectorPunctuation;
    case U_DASH_PUNCTUATION: return dashPunctuation;
    case U_START_PUNCTUATION: return openPunctuation;
    case U_END_PUNCTUATION: return closePunctuation;
    case U_INITIAL_PUNCTUATION: return initialPunctuation;
    case U_FINAL_PUNCTUATION: return finalPunctuation;
    case U_OTHER_PUNCTUATION: return otherPunctuation;
    case U_MATH_SYMBOL: return mathSymbol;
    case U_CURRENCY_SYMBOL: return currencySymbol;
    case U_MODIFIER_SYMBOL: return modifierSymbol;
    case U_OTHER_SYMBOL: return otherSymbol;
    case U_SPACE_SEPARATOR: return spaceSeparator;
    case U_LINE_SEPARATOR: return lineSeparator;
    case U_PARAGRAPH_SEPARATOR: return paragraphSeparator;
    case U_CONTROL_CHAR: return control;
    case U_FORMAT_CHAR: return format;
    case U_SURROGATE: return surrogate;
    case U_PRIVATE_USE_CHAR: return privateUse;
    default: return unassigned;
  }
}

bool isAlphabetic(char32_t scalar) { return u_hasBinaryProperty(static_cast<UChar32>(scalar), UCHAR_ALPHABETIC) != 0; }

bool isIdeographic(char32_t scalar) {
  return u_hasBinaryProperty(static_cast<UChar32>(scalar), UCHAR_IDEOGRAPHIC) != 0;
}

NumericType numericType(char32_t scalar) {
  switch (u_getIntPropertyValue(static_cast<UChar32>(scalar), UCHAR_NUMERIC_TYPE)) {
    case U_NT_DECIMAL: return NumericType::decimal;
    case U_NT_DIGIT: return NumericType::digit;
    case U_NT_NUMERIC: return NumericType::numeric;
    default: return NumericType::none;
  }
}

}  // namespace quillix::text
