#include "filter/mainland_filter.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <utility>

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

// Code points below the end of the last plane that holds standard characters.
constexpr char32_t bitmap_end = 0x40000;

class CodePointSet {
 public:
  void insert(char32_t cp) { words_[cp / 64] |= std::uint64_t{1} << (cp % 64); }
  bool contains(char32_t cp) const { return cp < bitmap_end && (words_[cp / 64] >> (cp % 64) & 1) != 0; }

 private:
  std::array<std::uint64_t, bitmap_end / 64> words_{};
};

// Membership of both tables as bitmaps, so the test of a character is one
// load instead of a search.
struct CharacterSets {
  CodePointSet standard;
  CodePointSet restricted;
};

const CharacterSets& characterSets() {
  static const CharacterSets sets = [] {
    CharacterSets built;
    for (const auto& row : standard_characters) {
      if (row.level != 0 && row.code_point < bitmap_end) built.standard.insert(row.code_point);
    }
    for (const auto& row : modern_reading_characters) {
      if (row.code_point < bitmap_end) built.restricted.insert(static_cast<char32_t>(row.code_point));
    }
    return built;
  }();
  return sets;
}

const char* modernReadings(char32_t cp) {
  const auto found =
      std::lower_bound(modern_reading_characters.begin(), modern_reading_characters.end(), cp,
                       [](const ModernReading& row, char32_t key) { return row.code_point < key; });
  return found != modern_reading_characters.end() && found->code_point == cp ? found->readings : nullptr;
}

bool readsAs(std::string_view readings, std::string_view syllable) {
  while (!readings.empty()) {
    const std::size_t blank = readings.find(' ');
    if (readings.substr(0, blank) == syllable) return true;
    if (blank == std::string_view::npos) break;
    readings.remove_prefix(blank + 1);
  }
  return false;
}

// The syllables of a reading that is plain pinyin (letters, "ü" and
// separators), lower-cased one at a time into a fixed buffer: no copy of the
// reading is made.
class PlainSyllables {
 public:
  explicit PlainSyllables(std::string_view reading) : reading_(reading) {
    bool inSyllable = false;
    for (std::size_t i = 0; i < reading.size(); ++i) {
      const std::size_t width = letterWidth(i);
      if (width == 0) {
        if (!separator(reading[i])) {
          plain_ = false;
          return;
        }
        inSyllable = false;
        continue;
      }
      if (!inSyllable) ++count_;
      inSyllable = true;
      i += width - 1;
    }
  }

  bool plain() const { return plain_; }
  std::size_t count() const { return count_; }

  // The next syllable, lower case, "lue"/"nue" spelled "lve"/"nve". A
  // syllable too long for the buffer comes back as one no reading equals.
  std::string_view next() {
    while (at_ < reading_.size() && separator(reading_[at_])) ++at_;
    std::size_t length = 0;
    bool overlong = false;
    while (at_ < reading_.size() && !separator(reading_[at_])) {
      const std::size_t width = letterWidth(at_);
      const char letter = width == 2 ? 'v' : static_cast<char>(reading_[at_] | 0x20);
      if (length < buffer_.size()) {
        buffer_[length++] = letter;
      } else {
        overlong = true;
      }
      at_ += width;
    }
    // A blank never appears inside one of a character's readings.
    if (overlong) return " ";
    std::string_view syllable(buffer_.data(), length);
    if (syllable == "lue" || syllable == "nue") buffer_[1] = 'v';
    return syllable;
  }

 private:
  static bool separator(char c) { return c == '\t' || c == ' ' || c == '\''; }

  // 1 for an ASCII letter, 2 for "ü" or "Ü", 0 for anything else.
  std::size_t letterWidth(std::size_t i) const {
    const auto c = static_cast<unsigned char>(reading_[i]);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return 1;
    if (c == 0xC3 && i + 1 < reading_.size()) {
      const auto second = static_cast<unsigned char>(reading_[i + 1]);
      if (second == 0xBC || second == 0x9C) return 2;
    }
    return 0;
  }

  std::string_view reading_;
  std::array<char, 16> buffer_{};
  std::size_t at_ = 0;
  std::size_t count_ = 0;
  bool plain_ = true;
};

}  // namespace

bool candidate_allowed(std::string_view text) { return candidate_reading_allowed(text, {}); }

bool candidate_reading_allowed(std::string_view text, std::string_view reading) {
  if (text.empty()) return false;
  const auto& sets = characterSets();
  PlainSyllables syllables(reading);
  const bool matching = syllables.plain() && syllables.count() > 0;
  std::size_t characters = 0;
  bool misread = false;
  for (std::size_t at = 0; at < text.size(); ++characters) {
    const auto cp = decode(text, at);
    if (!cp || (checked(*cp) && !sets.standard.contains(*cp))) return false;
    if (!matching || characters >= syllables.count()) continue;
    const std::string_view syllable = syllables.next();
    if (!misread && sets.restricted.contains(*cp)) misread = !readsAs(modernReadings(*cp), syllable);
  }
  return !matching || characters != syllables.count() || !misread;
}

}  // namespace quillix::mainland

extern "C" int qx_candidate_text_allowed(const char* text) {
  return text != nullptr && quillix::mainland::candidate_allowed(text) ? 1 : 0;
}

extern "C" int qx_candidate_reading_allowed(const char* text, const char* reading) {
  return text != nullptr && reading != nullptr && quillix::mainland::candidate_reading_allowed(text, reading) ? 1 : 0;
}
