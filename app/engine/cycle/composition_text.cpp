#include "app/engine/cycle/composition_text.h"

#include <array>

namespace quillix::composition_text {
namespace {

constexpr std::array<std::string_view, 8> keypadLetters = {"abc", "def", "ghi", "jkl", "mno", "pqrs", "tuv", "wxyz"};

bool isWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Length of the well-formed UTF-8 sequence at the start of `text`, 0 when
// there is none.
std::size_t sequenceLength(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = 0;
  char32_t scalar = 0;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    scalar = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    scalar = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    scalar = lead & 0x07;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0) != 0x80) return 0;
    scalar = (scalar << 6) | (next & 0x3F);
  }
  const bool overlong = (length == 3 && scalar < 0x800) || (length == 4 && scalar < 0x10000);
  const bool surrogate = scalar >= 0xD800 && scalar <= 0xDFFF;
  if (overlong || surrogate || scalar > 0x10FFFF) return 0;
  return length;
}

// Bytes one replacement character stands for where no well-formed sequence
// starts: a lead byte with the continuation bytes that follow it, up to the
// length the lead announces, so a cut-off character repairs to one.
std::size_t invalidRunLength(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  const std::size_t announced = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 && lead <= 0xEF ? 3
                                : lead >= 0xC2 && lead <= 0xDF                                    ? 2
                                                                                                  : 1;
  std::size_t length = 1;
  while (length < announced && length < text.size() && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
    ++length;
  return length;
}

}  // namespace

std::string canonicalSpelling(std::string_view reading) {
  std::string spelling;
  for (const auto& part : readingParts(reading)) spelling += part;
  return spelling;
}

std::string canonicalSyllable(std::string_view syllable) {
  std::string canonical;
  for (std::size_t i = 0; i < syllable.size(); ++i) {
    const auto rest = syllable.substr(i);
    if (rest.starts_with("\xC3\xBC") || rest.starts_with("\xC3\x9C")) {  // ü, Ü
      canonical += 'v';
      ++i;
    } else {
      const char c = syllable[i];
      canonical += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
  }
  if (canonical == "lue") return "lve";
  if (canonical == "nue") return "nve";
  return canonical;
}

std::vector<std::string> readingPieces(std::string_view reading) {
  std::vector<std::string> pieces;
  std::string piece;
  for (char c : reading) {
    if (c == ' ' || c == '\'') {
      if (!piece.empty()) pieces.push_back(std::move(piece));
      piece.clear();
    } else {
      piece += c;
    }
  }
  if (!piece.empty()) pieces.push_back(std::move(piece));
  return pieces;
}

std::vector<std::string> readingParts(std::string_view reading) {
  auto parts = readingPieces(reading);
  for (auto& part : parts) part = canonicalSyllable(part);
  return parts;
}

std::optional<std::string> keyAligned(std::string_view rawInput, std::string_view reading) {
  const auto parts = readingPieces(reading);
  if (parts.empty()) return std::nullopt;
  if (rawInput.size() == parts.size()) {
    std::string display;
    for (const auto& part : parts) {
      if (!display.empty()) display += ' ';
      display += part.front();
    }
    return display;
  }
  std::size_t letters = 0;
  for (const auto& part : parts)
    for (char c : part) letters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  if (letters == rawInput.size()) return std::string(trimmed(reading));
  return std::nullopt;
}

bool isKeypadDigits(std::string_view input) {
  if (input.empty()) return false;
  for (char c : input)
    if (c < '2' || c > '9') return false;
  return true;
}

std::string middleLetters(std::string_view digits) {
  std::string display;
  for (char digit : digits) {
    const auto group = keypadLetters[static_cast<std::size_t>(digit - '2')];
    if (!display.empty()) display += ' ';
    display += group[group.size() / 2];
  }
  return display;
}

std::size_t utf16LengthOfPrefix(std::string_view text, std::size_t bytes) {
  text = text.substr(0, std::min(bytes, text.size()));
  std::size_t units = 0;
  while (!text.empty()) {
    const auto length = sequenceLength(text);
    // A four-byte sequence takes a surrogate pair; a repaired one, U+FFFD.
    units += length == 4 ? 2 : 1;
    text.remove_prefix(length == 0 ? invalidRunLength(text) : length);
  }
  return units;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isWhiteSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isWhiteSpace(text.back())) text.remove_suffix(1);
  return text;
}

std::string withoutBlanks(std::string_view text) {
  std::string result;
  for (char c : text)
    if (c != ' ') result += c;
  return result;
}

}  // namespace quillix::composition_text
