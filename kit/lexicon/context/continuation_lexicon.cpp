#include "kit/lexicon/context/continuation_lexicon.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include "kit/learning/input_data_error.h"
#include "kit/lexicon/little_endian.h"
#include "kit/lexicon/text_characters.h"
#include "platform/failure.h"
#include "platform/files/file_error.h"
#include "platform/text/utf8.h"

namespace quillix {
namespace {

constexpr int lengthShift = 48;
constexpr char32_t firstHan = 0x4E00;
constexpr char32_t lastHan = 0x9FFF;
constexpr std::size_t mostSuggestions = 24;
constexpr std::size_t openerWindow = 64;

constexpr std::array<std::string_view, 18> trailingPunctuation = {
    "，", ",", "。", ".", "!", "！", "？", "?", "；", ";", "：", ":", "、", " ", "”", "\"", "’", "'"};
constexpr std::array<std::string_view, 6> clauseEnds = {"，", ",", "；", ";", "：", ":"};
constexpr std::array<std::string_view, 6> sentenceEnds = {"。", ".", "!", "！", "？", "?"};

struct ClauseWords {
  std::string_view opener;
  std::array<std::string_view, 4> words;
  std::size_t count;
};
constexpr std::array<ClauseWords, 3> afterOpeners = {{
    {"如果", {"就", "可以", "那么"}, 3},
    {"因为", {"所以", "我们", "就"}, 3},
    {"虽然", {"但是", "不过", "还是"}, 3},
}};
constexpr ClauseWords afterClause = {"", {"然后", "我们", "可以", "不过"}, 4};
constexpr ClauseWords afterSentence = {"", {"另外", "我们", "我", "然后"}, 4};
constexpr double clauseFirstScore = 3.0;
constexpr double sentenceFirstScore = 2.2;
constexpr double structureStep = 0.2;

template <std::size_t N>
bool isOneOf(const std::array<std::string_view, N>& set, std::string_view character) {
  return std::find(set.begin(), set.end(), character) != set.end();
}

files::MappedFile mapped(const std::filesystem::path& file) {
  try {
    return files::MappedFile(file, ContinuationLexicon::maximumFileSize);
  } catch (const Failure<files::FileError>& failure) {
    // Only the fallback read has a cap; a file beyond it is out of rule.
    if (failure.error() == files::FileError::oversized) fail(InputDataError::invalidRecord);
    throw;
  }
}

void addStructureWords(std::map<std::string, double>& scores, const ClauseWords& list, double first) {
  for (std::size_t i = 0; i < list.count; ++i) {
    double& score = scores[std::string(list.words[i])];
    score = std::max(score, first - structureStep * static_cast<double>(i));
  }
}

const ClauseWords& clauseWordsFor(const std::vector<std::string>& characters) {
  const std::string recent = lastCharacters(characters, openerWindow);
  for (const ClauseWords& list : afterOpeners) {
    if (recent.find(list.opener) != std::string::npos) return list;
  }
  return afterClause;
}

}  // namespace

ContinuationLexicon::ContinuationLexicon(const std::filesystem::path& file) : data_(mapped(file)) {
  const ByteView bytes = data_.bytes();
  if (bytes.size() < headerSize || bytes.size() > maximumFileSize ||
      !std::equal(magic.begin(), magic.end(), bytes.begin())) {
    fail(InputDataError::invalidRecord);
  }
  const std::uint64_t count = readLittleEndian(bytes, 8, 4);
  if (count > maximumCount || readLittleEndian(bytes, 12, 4) != recordSize) fail(InputDataError::invalidRecord);
  // In 64 bits, after the count is bounded: the product cannot wrap.
  const std::uint64_t pool = headerSize + recordSize * count;
  if (std::uint64_t{bytes.size()} < pool) fail(InputDataError::invalidRecord);
  count_ = static_cast<std::uint32_t>(count);
  poolStart_ = static_cast<std::size_t>(pool);
}

std::optional<std::uint64_t> ContinuationLexicon::key(std::string_view text) {
  if (!text::isValidUtf8(text)) return std::nullopt;
  const std::u32string scalars = text::scalars(text);
  if (scalars.empty() || scalars.size() > longestContext) return std::nullopt;
  std::uint64_t packed = 0;
  for (char32_t scalar : scalars) {
    if (scalar < firstHan || scalar > lastHan) return std::nullopt;
    packed = (packed << 16) | scalar;
  }
  return (std::uint64_t{scalars.size()} << lengthShift) | packed;
}

ContinuationLexicon::Record ContinuationLexicon::recordAt(std::size_t index) const {
  const ByteView bytes = data_.bytes();
  const std::size_t at = headerSize + recordSize * index;
  return {readLittleEndian(bytes, at, 8), static_cast<std::uint32_t>(readLittleEndian(bytes, at + 8, 4)),
          static_cast<std::uint16_t>(readLittleEndian(bytes, at + 12, 2)),
          static_cast<std::uint32_t>(readLittleEndian(bytes, at + 16, 4))};
}

std::size_t ContinuationLexicon::lowerBound(std::uint64_t sought) const {
  std::size_t low = 0;
  std::size_t high = count_;
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if (readLittleEndian(data_.bytes(), headerSize + recordSize * middle, 8) < sought) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

std::optional<std::string_view> ContinuationLexicon::usableText(const Record& record) const {
  if (record.length < 1 || record.length > longestText) return std::nullopt;
  const ByteView bytes = data_.bytes();
  // In 64 bits: an offset near 2^32 must not wrap back inside the file.
  if (std::uint64_t{poolStart_} + record.offset + record.length > bytes.size()) return std::nullopt;
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()) + poolStart_ + record.offset,
                              record.length);
  if (!lettersOnly(text)) return std::nullopt;
  return text;
}

std::vector<ContinuationLexicon::Suggestion> ContinuationLexicon::suggestions(std::string_view context,
                                                                               int limit) const {
  if (context.empty() || limit < 1) return {};
  const std::vector<std::string> characters = charactersOf(context);
  if (characters.empty() || characters.back() == "\n") return {};

  std::size_t end = characters.size();
  while (end > 0 && isOneOf(trailingPunctuation, characters[end - 1])) --end;
  std::size_t start = end;
  while (start > 0 && end - start < longestContext && isLetter(characters[start - 1])) --start;
  const std::vector<std::string> tail(characters.begin() + static_cast<std::ptrdiff_t>(start),
                                      characters.begin() + static_cast<std::ptrdiff_t>(end));
  if (tail.empty() || !key(lastCharacters(tail, tail.size()))) return {};

  std::map<std::string, double> scores;
  for (std::size_t k = tail.size(); k >= 1; --k) {
    const std::uint64_t sought = *key(lastCharacters(tail, k));
    for (std::size_t index = lowerBound(sought); index < count_; ++index) {
      const Record record = recordAt(index);
      if (record.key != sought) break;
      const std::optional<std::string_view> text = usableText(record);
      if (!text) continue;
      const double score = 0.7 * static_cast<double>(k) + 0.08 * std::log(1.0 + record.count);
      auto [entry, added] = scores.try_emplace(std::string(*text), score);
      if (!added) entry->second = std::max(entry->second, score);
    }
  }

  const std::string& last = characters.back();
  if (isOneOf(clauseEnds, last)) {
    addStructureWords(scores, clauseWordsFor(characters), clauseFirstScore);
  } else if (isOneOf(sentenceEnds, last)) {
    addStructureWords(scores, afterSentence, sentenceFirstScore);
  }

  // The map holds the texts in byte order, which for UTF-8 is code point
  // order; a stable sort by score keeps it among equal scores.
  std::vector<Suggestion> result;
  result.reserve(scores.size());
  for (auto& [text, score] : scores) result.push_back({text, score});
  std::stable_sort(result.begin(), result.end(),
                   [](const Suggestion& a, const Suggestion& b) { return a.score > b.score; });
  result.resize(std::min({result.size(), static_cast<std::size_t>(limit), mostSuggestions}));
  return result;
}

}  // namespace quillix
