#include "filter/mainland_filter.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "filter/mainland_tables.h"
#include "quillix/bridge.h"
#include "text/utf8_sequence.h"

namespace quillix::mainland {
namespace {

// Blocks whose code points must be standard characters: CJK radicals and
// Kangxi radicals, Bopomofo and its extension, the unified ideographs with
// every extension, compatibility ideographs and the ideographic variation
// selectors.
constexpr std::pair<char32_t, char32_t> checked_ranges[] = {
    {0x2E80, 0x2FFF}, {0x3100, 0x312F}, {0x31A0, 0x31BF},   {0x3400, 0x4DBF},
    {0x4E00, 0x9FFF}, {0xF900, 0xFAFF}, {0x20000, 0x3FFFF}, {0xE0100, 0xE01EF},
};

constexpr char32_t smallest_of_length[] = {0, 0, 0x80, 0x800, 0x10000};

// Strict UTF-8 decoding of the code point at `at`, advancing `at`.
std::optional<char32_t> decode(std::string_view text, std::size_t& at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const std::size_t length = utf8::sequence_length(lead);
  if (length == 0 || at + length > text.size()) return std::nullopt;
  if (length == 1) {
    ++at;
    return lead;
  }
  char32_t value = lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[at + k]);
    if (!utf8::is_continuation(next)) return std::nullopt;
    value = (value << 6) | (next & 0x3F);
  }
  if (value < smallest_of_length[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return std::nullopt;
  }
  at += length;
  return value;
}

bool checked(char32_t cp) {
  return std::any_of(std::begin(checked_ranges), std::end(checked_ranges),
                     [cp](const auto& range) { return cp >= range.first && cp <= range.second; });
}

bool standard(char32_t cp) {
  const auto found = std::lower_bound(standard_characters.begin(), standard_characters.end(), cp,
                                      [](const StandardCharacter& row, char32_t key) { return row.code_point < key; });
  return found != standard_characters.end() && found->code_point == cp && found->level != 0;
}

const ModernReading* modernReadings(char32_t cp) {
  const auto found =
      std::lower_bound(modern_reading_characters.begin(), modern_reading_characters.end(), cp,
                       [](const ModernReading& row, char32_t key) { return row.code_point < key; });
  if (found == modern_reading_characters.end() || found->code_point != cp) return nullptr;
  return &*found;
}

bool readsAs(const ModernReading& entry, std::string_view syllable) {
  std::string_view rest = entry.readings;
  while (!rest.empty()) {
    const std::size_t blank = rest.find(' ');
    if (rest.substr(0, blank) == syllable) return true;
    if (blank == std::string_view::npos) break;
    rest.remove_prefix(blank + 1);
  }
  return false;
}

// The reading as lower-case letters and blanks, or nothing when it is not
// plain pinyin.
std::optional<std::string> plainPinyin(std::string_view reading) {
  std::string out;
  for (std::size_t i = 0; i < reading.size(); ++i) {
    const auto c = static_cast<unsigned char>(reading[i]);
    if (c == 0xC3 && i + 1 < reading.size() &&
        (static_cast<unsigned char>(reading[i + 1]) == 0xBC || static_cast<unsigned char>(reading[i + 1]) == 0x9C)) {
      out += 'v';
      ++i;
    } else if (c >= 'A' && c <= 'Z') {
      out += static_cast<char>(c - 'A' + 'a');
    } else if (c >= 'a' && c <= 'z') {
      out += static_cast<char>(c);
    } else if (c == '\t' || c == ' ' || c == '\'') {
      out += ' ';
    } else {
      return std::nullopt;
    }
  }
  return out;
}

std::vector<std::string_view> syllables(std::string_view normalised) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (start <= normalised.size()) {
    std::size_t end = normalised.find(' ', start);
    if (end == std::string_view::npos) end = normalised.size();
    std::string_view piece = normalised.substr(start, end - start);
    if (piece == "lue") piece = "lve";
    if (piece == "nue") piece = "nve";
    if (!piece.empty()) out.push_back(piece);
    start = end + 1;
  }
  return out;
}

}  // namespace

bool candidate_allowed(std::string_view text) {
  if (text.empty()) return false;
  for (std::size_t at = 0; at < text.size();) {
    const auto cp = decode(text, at);
    if (!cp || (checked(*cp) && !standard(*cp))) return false;
  }
  return true;
}

bool candidate_reading_allowed(std::string_view text, std::string_view reading) {
  if (!candidate_allowed(text)) return false;
  const auto normalised = plainPinyin(reading);
  if (!normalised) return true;
  const auto parts = syllables(*normalised);
  if (parts.empty()) return true;

  std::vector<char32_t> characters;
  for (std::size_t at = 0; at < text.size();) characters.push_back(*decode(text, at));
  if (characters.size() != parts.size()) return true;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const ModernReading* entry = modernReadings(characters[i]);
    if (entry != nullptr && !readsAs(*entry, parts[i])) return false;
  }
  return true;
}

}  // namespace quillix::mainland

extern "C" int qx_candidate_text_allowed(const char* text) {
  return text != nullptr && quillix::mainland::candidate_allowed(text) ? 1 : 0;
}

extern "C" int qx_candidate_reading_allowed(const char* text, const char* reading) {
  return text != nullptr && reading != nullptr && quillix::mainland::candidate_reading_allowed(text, reading) ? 1 : 0;
}
