#include <algorithm>
#include <string>
#include <vector>

#include "kit/lexicon/nine_key/nine_key_spelling.h"
#include "kit/lexicon/personal/personal_lexicon.h"
#include "kit/lexicon/pinyin/pinyin_input_match.h"

namespace quillix {
namespace {

constexpr std::size_t maximumKeyBytes = 192;

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The syllables the user already picked: the leading apostrophe-separated
// pieces of the input that are letters only.
std::vector<std::string> typedSegments(std::string_view input) {
  std::vector<std::string> segments;
  std::size_t start = 0;
  while (start <= input.size()) {
    const std::size_t end = std::min(input.find('\'', start), input.size());
    const std::string_view piece = input.substr(start, end - start);
    start = end + 1;
    if (piece.empty()) continue;
    if (!std::all_of(piece.begin(), piece.end(), isAsciiLetter)) break;
    segments.emplace_back(piece);
  }
  return segments;
}

std::vector<std::string_view> syllablesOf(std::string_view trigger) {
  std::vector<std::string_view> syllables;
  std::size_t start = 0;
  while (start <= trigger.size()) {
    const std::size_t end = std::min(trigger.find(' ', start), trigger.size());
    if (end > start) syllables.push_back(trigger.substr(start, end - start));
    start = end + 1;
  }
  return syllables;
}

bool startsWithSegments(std::string_view trigger, const std::vector<std::string>& segments) {
  const auto syllables = syllablesOf(trigger);
  if (syllables.size() < segments.size()) return false;
  return std::equal(segments.begin(), segments.end(), syllables.begin());
}

std::string withoutSpaces(std::string_view text) {
  std::string result(text);
  std::erase(result, ' ');
  return result;
}

}  // namespace

std::vector<PersonalLexicon::Entry> PersonalLexicon::matches(std::string_view input, bool nineKey) const {
  const std::string key = withoutSpaces(normalized(input));
  if (key.empty() || key.size() > maximumKeyBytes) return {};
  std::vector<Entry> found;
  if (nineKey) {
    const auto segments = typedSegments(input);
    const auto code = NineKeySpelling::rawCode(key);
    for (const Entry& entry : entries) {
      if (NineKeySpelling::encode(entry.trigger) != code) continue;
      if (!segments.empty() && (entry.kind == Kind::phrase || !startsWithSegments(entry.trigger, segments))) continue;
      found.push_back(entry);
    }
    return found;
  }
  for (const Entry& entry : entries) {
    const bool matched = entry.kind == Kind::phrase ? withoutSpaces(entry.trigger) == key
                                                    : PinyinInputMatch::isFullSpelling(key, entry.trigger);
    if (matched) found.push_back(entry);
  }
  return found;
}

}  // namespace quillix
