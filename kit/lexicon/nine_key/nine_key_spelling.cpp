#include "kit/lexicon/nine_key/nine_key_spelling.h"

#include <algorithm>
#include <cstdlib>

#include "platform/failure.h"
#include "platform/text/text_error.h"
#include "platform/text/unicode.h"
#include "platform/text/utf8.h"

namespace quillix {
namespace {

constexpr std::string_view letterDigits = "22233344455566677778889999";

bool isDigitKey(char c) { return c >= '2' && c <= '9'; }
bool isSeparator(char32_t c) { return c == U' ' || c == U'\''; }

}  // namespace

bool NineKeySpelling::isCode(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!isDigitKey(c)) return false;
  }
  return true;
}

std::optional<std::string> NineKeySpelling::encode(std::string_view text) {
  std::string code;
  code.reserve(text.size());
  // Scalars, not characters: a letter with a combining mark brings a scalar
  // outside a to z and so fails, as a character of several scalars must.
  const auto appended = [&](char32_t c) {
    if (isSeparator(c)) return true;
    if (c < U'a' || c > U'z') return false;
    code += letterDigits[c - U'a'];
    return true;
  };
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    // ASCII lower-cases the same everywhere; spares ICU on the common path.
    for (char c : text)
      if (!appended(static_cast<char32_t>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c))) return std::nullopt;
  } else {
    std::u32string scalars;
    try {
      scalars = text::scalars(text::lowercased(text));
    } catch (const Failure<text::TextError>&) {
      return std::nullopt;
    }
    for (char32_t c : scalars)
      if (!appended(c)) return std::nullopt;
  }
  if (code.empty()) return std::nullopt;
  return code;
}

std::optional<std::string> NineKeySpelling::rawCode(std::string_view text) {
  std::vector<std::string> characters;
  try {
    characters = text::graphemes(text);
  } catch (const Failure<text::TextError>&) {
    return std::nullopt;
  }
  std::string code;
  for (const std::string& character : characters) {
    if (character == " " || character == "'") continue;
    if (character.size() == 1 && isDigitKey(character[0])) {
      code += character;
      continue;
    }
    std::optional<std::string> letters = encode(character);
    if (!letters) return std::nullopt;
    code += *letters;
  }
  if (code.empty()) return std::nullopt;
  return code;
}

std::optional<double> NineKeySpelling::neighbourCost(char a, char b) {
  if (!isDigitKey(a) || !isDigitKey(b)) return std::nullopt;
  if (a == b) return 0.0;
  const int rowDistance = std::abs((a - '1') / 3 - (b - '1') / 3);
  const int columnDistance = std::abs((a - '1') % 3 - (b - '1') % 3);
  if (rowDistance > 1 || columnDistance > 1) return std::nullopt;
  return rowDistance + columnDistance == 1 ? orthogonalCost : diagonalCost;
}

}  // namespace quillix
