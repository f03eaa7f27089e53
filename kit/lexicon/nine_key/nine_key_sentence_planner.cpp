#include "kit/lexicon/nine_key/nine_key_sentence_planner.h"

#include <algorithm>
#include <cstdint>

#include "kit/lexicon/nine_key/nine_key_query_collector.h"
#include "kit/lexicon/text_characters.h"

namespace quillix {
namespace {

constexpr int fallbackSpan = 8;
constexpr int shortSpan = 3;
constexpr std::size_t mostRecalled = 64;
constexpr std::size_t dictionaryHead = 2;
constexpr std::size_t deepestRank = 15;
constexpr int widestWindow = 32;

// The digit count of each syllable when the reading spells the code
// exactly, else nil.
std::optional<std::vector<int>> syllableDigits(std::string_view code, std::string_view reading) {
  std::string spaced(reading);
  std::replace(spaced.begin(), spaced.end(), '\'', ' ');
  std::vector<int> digits;
  std::string joined;
  for (std::size_t at = 0; at < spaced.size();) {
    const std::size_t space = std::min(spaced.find(' ', at), spaced.size());
    if (space > at) {
      const std::optional<std::string> piece = NineKeySpelling::encode(std::string_view(spaced).substr(at, space - at));
      if (!piece) return std::nullopt;
      digits.push_back(static_cast<int>(piece->size()));
      joined += *piece;
      if (joined.size() > code.size()) return std::nullopt;
    }
    at = space + 1;
  }
  if (joined != code) return std::nullopt;
  return digits;
}

bool wordsCover(const std::vector<int>& wordLengths, std::size_t syllables) {
  if (wordLengths.empty()) return false;
  std::size_t total = 0;
  for (int length : wordLengths) {
    if (length < 1) return false;
    total += static_cast<std::size_t>(length);
    if (total > syllables) return false;
  }
  return total == syllables;
}

bool isPlannable(std::string_view code) {
  return NineKeySpelling::isCode(code) && code.size() <= NineKeySentencePlanner::longestCode;
}

}  // namespace

std::vector<NineKeySpan> NineKeySentencePlanner::spans(std::string_view code, std::string_view reading,
                                                       const std::vector<int>& wordLengths) {
  if (!isPlannable(code)) return {};
  const std::optional<std::vector<int>> syllables = syllableDigits(code, reading);
  if (syllables && !syllables->empty() && wordsCover(wordLengths, syllables->size())) {
    std::vector<NineKeySpan> words;
    int s = 0;
    int p = 0;
    std::size_t next = 0;
    for (int length : wordLengths) {
      for (int i = 0; i < length; ++i) {
        const int digits = (*syllables)[next++];
        if (p + digits - s > longestSpan && s < p) {
          words.push_back({s, p});
          s = p;
        }
        p += digits;
      }
      if (s < p) words.push_back({s, p});
      s = p;
    }
    return mergeShort(words);
  }
  std::vector<NineKeySpan> fixed;
  const int n = static_cast<int>(code.size());
  for (int start = 0; start < n; start += fallbackSpan) fixed.push_back({start, std::min(start + fallbackSpan, n)});
  return fixed;
}

std::vector<NineKeySpan> NineKeySentencePlanner::mergeShort(const std::vector<NineKeySpan>& spans) {
  std::vector<NineKeySpan> merged;
  for (const NineKeySpan& span : spans) {
    if (!merged.empty() && merged.back().end - merged.back().start <= shortSpan &&
        span.end - merged.back().start <= longestSpan) {
      merged.back().end = span.end;
    } else {
      merged.push_back(span);
    }
  }
  if (merged.size() >= 2) {
    const NineKeySpan last = merged.back();
    NineKeySpan& before = merged[merged.size() - 2];
    if (last.end - last.start <= shortSpan && last.end - before.start <= longestSpan) {
      before.end = last.end;
      merged.pop_back();
    }
  }
  return merged;
}

std::vector<NineKeySentencePlanner::Query> NineKeySentencePlanner::recallQueries(
    const std::vector<Query>& legacy, const std::vector<std::vector<Query>>& dictionary, int limit) {
  if (limit < 1) return {};
  NineKeyQueryCollector result(std::min(static_cast<std::size_t>(limit), mostRecalled));
  auto offer = [&](const Query& query) { result.offer(query.input, query.cost); };
  for (const std::vector<Query>& list : dictionary) {
    for (std::size_t rank = 0; rank < std::min(dictionaryHead, list.size()); ++rank) offer(list[rank]);
  }
  const std::size_t head =
      limit < 24 ? 8 : std::min(static_cast<std::size_t>(limit / 3), std::size_t{16});
  for (std::size_t i = 0; i < std::min(head, legacy.size()); ++i) offer(legacy[i]);
  for (std::size_t rank = dictionaryHead; rank <= deepestRank; ++rank) {
    for (const std::vector<Query>& list : dictionary) {
      if (rank < list.size()) offer(list[rank]);
    }
  }
  for (std::size_t i = head; i < legacy.size(); ++i) offer(legacy[i]);
  return std::move(result).take();
}

std::optional<NineKeySentencePlanner::Neighbors> NineKeySentencePlanner::neighbors(std::string_view code,
                                                                                   std::string_view reading,
                                                                                   std::string_view text,
                                                                                   NineKeySpan span, int window) {
  if (!isPlannable(code)) return std::nullopt;
  const std::optional<std::vector<int>> syllables = syllableDigits(code, reading);
  if (!syllables) return std::nullopt;
  const std::vector<std::string> characters = charactersOf(text);
  if (characters.size() != syllables->size()) return std::nullopt;
  std::optional<std::size_t> startIndex;
  std::optional<std::size_t> endIndex;
  int offset = 0;
  for (std::size_t index = 0; index <= syllables->size(); ++index) {
    if (offset == span.start) startIndex = index;
    if (offset == span.end) endIndex = index;
    if (index < syllables->size()) offset += (*syllables)[index];
  }
  if (!startIndex || !endIndex || *startIndex >= *endIndex) return std::nullopt;
  const auto w = static_cast<std::size_t>(std::clamp(window, 0, widestWindow));
  const std::vector<std::string> first(characters.begin(), characters.begin() + static_cast<std::ptrdiff_t>(*startIndex));
  const std::vector<std::string> rest(characters.begin() + static_cast<std::ptrdiff_t>(*endIndex), characters.end());
  return Neighbors{lastCharacters(first, w), firstCharacters(rest, w)};
}

}  // namespace quillix
