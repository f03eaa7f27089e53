#include "nine_key/nine_path.h"

#include <algorithm>
#include <numeric>
#include <optional>

#include "text/byte_classes.h"
#include "text/utf8_sequence.h"

namespace quillix::pinyin {
namespace {

constexpr std::string_view keypad = "22233344455566677778889999";
constexpr std::size_t longest_compared_keys = 128;
constexpr std::size_t longest_compared_code = 130;
constexpr std::uint64_t beyond_compared = 131;

using bridge::keypadDigit;
using bridge::lowerLetter;
using bridge::readingSeparator;

std::string joined(const std::vector<std::string>& parts, std::size_t first, std::size_t last) {
  std::string out;
  for (std::size_t i = first; i < last; ++i) {
    if (!out.empty()) out += ' ';
    out += parts[i];
  }
  return out;
}

std::string joinedCharacters(const std::vector<std::string>& characters, std::size_t first, std::size_t last) {
  return std::accumulate(characters.begin() + first, characters.begin() + last, std::string());
}

// Edit distances of every prefix of a against every prefix of b, row i for
// the first i bytes of a.
using Table = std::vector<std::vector<std::uint64_t>>;

Table prefixDistances(std::string_view a, std::string_view b) {
  Table f(a.size() + 1, std::vector<std::uint64_t>(b.size() + 1));
  for (std::size_t j = 0; j <= b.size(); ++j) f[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    f[i][0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      f[i][j] = std::min({f[i - 1][j] + 1, f[i][j - 1] + 1, f[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
    }
  }
  return f;
}

// The one point of b through which every optimal alignment of a with b passes
// after `count` bytes of a, if there is exactly one.
std::optional<std::size_t> alignedSplit(std::string_view a, std::string_view b, std::size_t count) {
  if (a == b) return count;
  if (a.size() > longest_compared_keys || b.size() > longest_compared_code) return std::nullopt;
  const Table f = prefixDistances(a, b);
  // Suffix distances come from the prefix distances of the reversed strings.
  const std::string ra(a.rbegin(), a.rend());
  const std::string rb(b.rbegin(), b.rend());
  const Table g = prefixDistances(ra, rb);
  const std::uint64_t best = f[a.size()][b.size()];
  std::optional<std::size_t> split;
  for (std::size_t j = 0; j <= b.size(); ++j) {
    if (f[count][j] + g[a.size() - count][b.size() - j] != best) continue;
    if (split) return std::nullopt;
    split = j;
  }
  return split;
}

}  // namespace

std::string encode_nine(std::string_view reading) {
  std::string out;
  for (char c : reading) {
    if (readingSeparator(c)) continue;
    if (!lowerLetter(c)) return {};
    out += keypad[c - 'a'];
  }
  return out;
}

std::vector<std::string> reading_parts(std::string_view reading) {
  std::vector<std::string> parts;
  std::string current;
  for (char c : reading) {
    if (readingSeparator(c)) {
      if (!current.empty()) parts.push_back(std::move(current));
      current.clear();
    } else {
      current += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
  }
  if (!current.empty()) parts.push_back(std::move(current));
  return parts;
}

std::string nine_reading(std::string_view input) {
  std::string out;
  for (char c : input) {
    if (readingSeparator(c)) continue;
    if (lowerLetter(c)) {
      out += keypad[c - 'a'];
    } else if (keypadDigit(c)) {
      out += c;
    } else {
      return {};
    }
  }
  return out;
}

std::string NinePath::code() const { return encode_nine(reading); }

std::string NinePath::effectiveKeys() const { return keys.empty() ? code() : keys; }

void NinePath::adapt(std::string_view input) {
  const std::string current = effectiveKeys();
  if (current.empty() || input.empty()) return clear();
  if (input.starts_with(current)) return;
  if (!std::string_view(current).starts_with(input) || current != code()) return clear();

  const auto parts = reading_parts(reading);
  std::size_t kept = 0;
  for (std::size_t total = 0; kept < parts.size(); ++kept) {
    total += encode_nine(parts[kept]).size();
    if (total > input.size()) break;
  }
  if (!text.empty()) {
    const auto chars = characters(text);
    text = chars.size() == parts.size() ? joinedCharacters(chars, 0, kept) : std::string();
  }
  reading = joined(parts, 0, kept);
  keys = encode_nine(reading);
}

void NinePath::consume(std::uint64_t count) {
  const std::string typed = effectiveKeys();
  if (count > typed.size()) return clear();
  const auto split = alignedSplit(typed, code(), count);
  if (!split) return clear();

  const auto parts = reading_parts(reading);
  std::size_t firstKept = parts.size();
  bool hit = *split == 0;
  std::size_t total = 0;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (total >= *split && firstKept == parts.size()) firstKept = i;
    total += encode_nine(parts[i]).size();
    if (total == *split) hit = true;
  }
  if (!text.empty()) {
    const auto chars = characters(text);
    text = hit && chars.size() == parts.size() ? joinedCharacters(chars, firstKept, chars.size()) : std::string();
  }
  reading = hit ? joined(parts, firstKept, parts.size()) : std::string();
  keys = reading.empty() ? std::string() : typed.substr(count);
}

int NinePath::priority(std::string_view other) const {
  const auto mine = reading_parts(reading);
  const auto theirs = reading_parts(other);
  if (mine.empty() || theirs.empty()) return 2;
  if (!std::equal(mine.begin(), mine.begin() + std::min(mine.size(), theirs.size()), theirs.begin())) return 2;
  if (mine.size() == theirs.size()) return 0;
  return mine.size() > theirs.size() ? 1 : 2;
}

void NinePath::clear() {
  reading.clear();
  keys.clear();
  text.clear();
}

std::uint64_t NinePath::distance(std::string_view a, std::string_view b) {
  if (a.size() > longest_compared_keys || b.size() > longest_compared_code) return beyond_compared;
  std::vector<std::uint64_t> row(b.size() + 1);
  std::iota(row.begin(), row.end(), 0);
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::uint64_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::uint64_t above = row[j];
      row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

std::vector<std::string> NinePath::characters(std::string_view text) {
  std::vector<std::string> out;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = utf8::sequence_length(static_cast<unsigned char>(text[at]));
    if (length == 0 || at + length > text.size()) return {};
    for (std::size_t k = 1; k < length; ++k) {
      if (!utf8::is_continuation(static_cast<unsigned char>(text[at + k]))) return {};
    }
    out.emplace_back(text.substr(at, length));
    at += length;
  }
  return out;
}

}  // namespace quillix::pinyin
