#include "kit/lexicon/nine_key/nine_key_lexicon.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "kit/learning/input_data_error.h"
#include "kit/lexicon/little_endian.h"
#include "kit/lexicon/nine_key/nine_key_spelling.h"
#include "platform/failure.h"
#include "platform/files/file_error.h"

namespace quillix {
namespace {

constexpr std::uint64_t largestFile =
    NineKeyLexicon::headerSize + std::uint64_t{NineKeyLexicon::recordSize} * NineKeyLexicon::maximumCount;
constexpr int lengthShift = 54;
constexpr std::size_t shortestCompleted = 3;
constexpr std::size_t longestQueried = 12;
constexpr int mostExtraDigits = 4;
constexpr std::size_t mostCompletions = 16;
constexpr std::size_t shortestVaried = 2;
constexpr std::size_t firstByScore = 8;
constexpr std::size_t mostAlternatives = 16;

files::MappedFile mapped(const std::filesystem::path& file) {
  try {
    return files::MappedFile(file, static_cast<std::size_t>(largestFile));
  } catch (const Failure<files::FileError>& failure) {
    // Only the fallback read has a cap; beyond it no count can match.
    if (failure.error() == files::FileError::oversized) fail(InputDataError::oversized);
    throw;
  }
}

enum class EditKind { insertion, deletion, swap, replacement };

// A variant of equal length that differs in two places is a swap: editCost
// admits no other two-place change.
EditKind editKind(std::string_view typed, std::string_view variant) {
  if (variant.size() > typed.size()) return EditKind::insertion;
  if (variant.size() < typed.size()) return EditKind::deletion;
  std::size_t differing = 0;
  for (std::size_t i = 0; i < typed.size(); ++i) differing += typed[i] != variant[i];
  return differing == 2 ? EditKind::swap : EditKind::replacement;
}

// Every distinct code one deletion, replacement, adjacent swap or insertion
// away from `code`, the code itself excluded.
std::set<std::string> oneEditVariants(const std::string& code) {
  std::set<std::string> variants;
  for (std::size_t p = 0; p < code.size(); ++p) {
    variants.insert(std::string(code).erase(p, 1));
    for (char digit = '2'; digit <= '9'; ++digit) {
      std::string replaced = code;
      replaced[p] = digit;
      variants.insert(std::move(replaced));
    }
    if (p + 1 < code.size()) {
      std::string swapped = code;
      std::swap(swapped[p], swapped[p + 1]);
      variants.insert(std::move(swapped));
    }
  }
  for (std::size_t gap = 0; gap <= code.size(); ++gap) {
    for (char digit = '2'; digit <= '9'; ++digit) variants.insert(std::string(code).insert(gap, 1, digit));
  }
  variants.erase(code);
  return variants;
}

}  // namespace

NineKeyLexicon::NineKeyLexicon(const std::filesystem::path& file) : data_(mapped(file)) {
  const ByteView bytes = data_.bytes();
  if (bytes.size() < headerSize || !std::equal(magic.begin(), magic.end(), bytes.begin())) {
    fail(InputDataError::invalidRecord);
  }
  const std::uint64_t count = readLittleEndian(bytes, 8, 4);
  if (count > maximumCount || readLittleEndian(bytes, 12, 4) != recordSize) fail(InputDataError::oversized);
  // In 64 bits, after the count is bounded: no product can wrap.
  if (std::uint64_t{bytes.size()} != headerSize + recordSize * count) fail(InputDataError::oversized);
  count_ = static_cast<std::uint32_t>(count);
}

std::optional<std::uint64_t> NineKeyLexicon::key(std::string_view code) {
  if (!NineKeySpelling::isCode(code) || code.size() > longestKeyedCode) return std::nullopt;
  std::uint64_t packed = 0;
  for (char digit : code) packed = (packed << 3) | static_cast<std::uint64_t>(digit - '2');
  return (std::uint64_t{code.size()} << lengthShift) | packed;
}

std::string NineKeyLexicon::code(std::uint64_t key) {
  const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(key >> lengthShift, longestKeyedCode));
  std::string digits(length, '2');
  for (std::size_t i = length; i-- > 0; key >>= 3) digits[i] = static_cast<char>('2' + (key & 7));
  return digits;
}

std::uint64_t NineKeyLexicon::keyAt(std::size_t record) const {
  return readLittleEndian(data_.bytes(), headerSize + recordSize * record, 8);
}

std::uint32_t NineKeyLexicon::frequencyAt(std::size_t record) const {
  return static_cast<std::uint32_t>(readLittleEndian(data_.bytes(), headerSize + recordSize * record + 8, 4));
}

std::size_t NineKeyLexicon::lowerBound(std::uint64_t sought) const {
  std::size_t low = 0;
  std::size_t high = count_;
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if (keyAt(middle) < sought) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

std::uint32_t NineKeyLexicon::frequency(std::string_view code) const {
  const std::optional<std::uint64_t> sought = key(code);
  if (!sought) return 0;
  const std::size_t found = lowerBound(*sought);
  return found < count_ && keyAt(found) == *sought ? frequencyAt(found) : 0;
}

std::uint32_t NineKeyLexicon::spellingFrequency(std::string_view letters) const {
  // One key per letter: a spelling longer than any keyed code has no
  // frequency, and most states of a sentence's repair search are such.
  if (letters.size() > longestKeyedCode) return 0;
  const auto code = NineKeySpelling::encode(letters);
  return code ? frequency(*code) : 0;
}

std::vector<NineKeyLexicon::Completion> NineKeyLexicon::completions(std::string_view code, int limit,
                                                                     int maxAdditionalKeys) const {
  if (!NineKeySpelling::isCode(code) || code.size() < shortestCompleted || code.size() > longestQueried ||
      limit < 1 || maxAdditionalKeys < 1) {
    return {};
  }
  const std::size_t longest =
      std::min(code.size() + static_cast<std::size_t>(std::min(maxAdditionalKeys, mostExtraDigits)), longestKeyedCode);
  std::vector<Completion> found;
  for (std::size_t length = code.size() + 1; length <= longest; ++length) {
    const std::string prefix(code);
    const std::uint64_t low = *key(prefix + std::string(length - code.size(), '2'));
    const std::uint64_t high = *key(prefix + std::string(length - code.size(), '9'));
    for (std::size_t record = lowerBound(low); record < count_ && keyAt(record) <= high; ++record) {
      found.push_back({NineKeyLexicon::code(keyAt(record)), frequencyAt(record)});
    }
  }
  std::sort(found.begin(), found.end(), [](const Completion& a, const Completion& b) {
    if (a.frequency != b.frequency) return a.frequency > b.frequency;
    if (a.input.size() != b.input.size()) return a.input.size() < b.input.size();
    return a.input < b.input;
  });
  found.resize(std::min({found.size(), static_cast<std::size_t>(limit), mostCompletions}));
  return found;
}

std::vector<NineKeyLexicon::Alternative> NineKeyLexicon::alternatives(std::string_view code, int limit) const {
  if (!NineKeySpelling::isCode(code) || code.size() < shortestVaried || code.size() > longestQueried || limit < 1) {
    return {};
  }
  const std::string typed(code);
  struct Scored {
    Alternative alternative;
    double score;
  };
  std::vector<Scored> kept;
  for (const std::string& variant : oneEditVariants(typed)) {
    const std::optional<double> cost = NineKeySpelling::editCost(typed, variant);
    if (!cost) continue;
    const std::uint32_t known = frequency(variant);
    if (known == 0) continue;
    kept.push_back({{variant, *cost, known}, std::log1p(static_cast<double>(known)) - 1.5 * *cost});
  }
  std::sort(kept.begin(), kept.end(), [](const Scored& a, const Scored& b) {
    if (a.score != b.score) return a.score > b.score;
    return a.alternative.input < b.alternative.input;
  });

  const auto wanted = static_cast<std::size_t>(limit);
  std::vector<bool> taken(kept.size(), false);
  std::vector<Alternative> result;
  auto take = [&](std::size_t index) {
    taken[index] = true;
    result.push_back(kept[index].alternative);
  };
  for (std::size_t i = 0; i < kept.size() && result.size() < std::min(wanted, firstByScore); ++i) take(i);
  if (wanted <= firstByScore) return result;

  const std::size_t room = std::min(wanted, mostAlternatives);
  // The best of each kind of edit gets a place however low its score.
  for (EditKind kind : {EditKind::insertion, EditKind::deletion, EditKind::swap, EditKind::replacement}) {
    if (result.size() >= room) break;
    for (std::size_t i = 0; i < kept.size(); ++i) {
      if (!taken[i] && editKind(typed, kept[i].alternative.input) == kind) {
        take(i);
        break;
      }
    }
  }
  for (std::size_t i = 0; i < kept.size() && result.size() < room; ++i) {
    if (!taken[i]) take(i);
  }
  return result;
}

}  // namespace quillix
