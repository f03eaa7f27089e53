#include "kit/lexicon/supplementary_lexicon.h"

#include <algorithm>
#include <set>

#include "kit/lexicon/english/ascii_words.h"
#include "kit/lexicon/nine_key/nine_key_spelling.h"
#include "kit/lexicon/text_characters.h"
#include "platform/text/unicode.h"
#include "platform/text/utf8.h"

namespace quillix {
namespace {

bool isSeparator(char32_t scalar) {
  return scalar == U'\'' || text::generalCategory(scalar) == text::GeneralCategory::spaceSeparator ||
         (scalar >= U'\t' && scalar <= U'\r') || scalar == U'\u0085' || scalar == U'\u2028' || scalar == U'\u2029';
}

std::vector<std::string> piecesOf(std::string_view normalised) {
  std::vector<std::string> pieces;
  std::u32string piece;
  for (const char32_t scalar : text::scalars(normalised)) {
    if (!isSeparator(scalar)) {
      piece += scalar;
    } else if (!piece.empty()) {
      pieces.push_back(text::utf8(piece));
      piece.clear();
    }
  }
  if (!piece.empty()) pieces.push_back(text::utf8(piece));
  return pieces;
}

// A control character other than tab and line feed.
bool holdsRefusedControl(std::string_view text) {
  const auto all = text::scalars(text);
  return std::any_of(all.begin(), all.end(), [](char32_t scalar) {
    if (scalar == U'\t' || scalar == U'\n') return false;
    const auto category = text::generalCategory(scalar);
    return category == text::GeneralCategory::control || category == text::GeneralCategory::format;
  });
}

std::string withoutSpaces(std::string text) {
  std::erase(text, ' ');
  return text;
}

std::vector<std::string> splitAt(std::string_view text, char separator) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (start <= text.size()) {
    const auto end = std::min(text.find(separator, start), text.size());
    if (end > start) pieces.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

}  // namespace

std::optional<std::string> SupplementaryLexicon::trigger(std::string_view input) {
  if (!text::isValidUtf8(input)) return std::nullopt;
  const auto latin = text::latinTransliteration(input).value_or(std::string(input));
  const auto lower = text::lowercased(latin);
  const auto decomposed = text::nfd(lower);
  // "u" and a combining diaeresis: the keyboard spelling of "ü".
  constexpr std::string_view umlaut = "u\xCC\x88";
  std::string spelled;
  for (std::size_t at = 0; at < decomposed.size();) {
    if (std::string_view(decomposed).substr(at, umlaut.size()) == umlaut) {
      spelled += 'v';
      at += umlaut.size();
    } else {
      spelled += decomposed[at++];
    }
  }
  auto stripped = text::withoutDiacritics(spelled);
  if (stripped.empty()) stripped = lower;

  std::string joined;
  for (const auto& piece : piecesOf(stripped)) {
    if (!ascii::lowerLetters(piece)) return std::nullopt;
    if (!joined.empty()) joined += ' ';
    joined += piece;
  }
  if (joined.size() < shortestTrigger || joined.size() > longestTrigger) return std::nullopt;
  return joined;
}

SupplementaryLexicon::SupplementaryLexicon(const std::vector<Pair>& pairs) {
  std::set<std::string> accepted;
  for (std::size_t i = 0; i < std::min(pairs.size(), mostPairs); ++i) {
    const auto& pair = pairs[i];
    const auto inputLength = charactersOf(pair.input).size();
    const auto textLength = charactersOf(pair.text).size();
    if (inputLength == 0 || inputLength > longestInput) continue;
    if (textLength == 0 || textLength > longestText || holdsRefusedControl(pair.text)) continue;
    auto made = trigger(pair.input);
    if (!made) continue;
    if (!accepted.insert(*made + '\0' + pair.text).second) continue;
    const auto index = entries_.size();
    entries_.push_back({*made, pair.text});
    letters_[withoutSpaces(*made)].push_back(index);
    numbers_[NineKeySpelling::encode(*made).value_or("")].push_back(index);
  }
}

std::vector<SupplementaryLexicon::Entry> SupplementaryLexicon::matches(std::string_view input, bool nineKey) const {
  std::string q;
  for (const char c : input)
    if (c != '\'' && c != ' ') q += c;
  q = ascii::lowercased(q);
  if (q.empty()) return {};

  std::vector<std::string> segments;
  for (auto& piece : splitAt(input, '\'')) {
    if (!ascii::lowerLetters(piece)) break;
    segments.push_back(std::move(piece));
  }

  std::vector<Entry> found;
  const auto take = [&](const std::map<std::string, std::vector<std::size_t>>& index, const std::string& key,
                        const auto& matching) {
    const auto group = index.find(key);
    if (group == index.end()) return;
    for (const auto at : group->second) {
      if (found.size() == mostMatches) break;
      if (matching(entries_[at])) found.push_back(entries_[at]);
    }
  };
  if (!nineKey) {
    take(letters_, q, [&](const Entry& entry) { return withoutSpaces(entry.trigger) == q; });
    return found;
  }
  const auto code = NineKeySpelling::rawCode(q);
  take(numbers_, code.value_or(""), [&](const Entry& entry) {
    if (NineKeySpelling::encode(entry.trigger) != code) return false;
    const auto pieces = splitAt(entry.trigger, ' ');
    if (pieces.size() < segments.size()) return false;
    return std::equal(segments.begin(), segments.end(), pieces.begin());
  });
  return found;
}

}  // namespace quillix
