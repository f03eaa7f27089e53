#include "kit/lexicon/pinyin/pinyin_input_match.h"

#include <algorithm>
#include <climits>
#include <map>
#include <set>
#include <vector>

#include "kit/lexicon/nine_key/nine_key_spelling.h"
#include "platform/failure.h"
#include "platform/text/text_error.h"
#include "platform/text/unicode.h"

namespace quillix {
namespace {

constexpr std::size_t longestSpelledInput = 128;
constexpr std::size_t longestCoveredInput = 96;
constexpr std::size_t mostCoveredSyllables = 32;
constexpr std::size_t mostConsumingSyllables = 64;
constexpr std::size_t longInput = 7;

// Lower-cased and composed; nil when the text is not UTF-8.
std::optional<std::string> lowered(std::string_view text) {
  try {
    return text::nfc(text::lowercased(text));
  } catch (const Failure<text::TextError>&) {
    return std::nullopt;
  }
}

// Lowered, "ü" as "v".
std::optional<std::string> folded(std::string_view text) {
  std::optional<std::string> lower = lowered(text);
  if (!lower) return std::nullopt;
  std::string out;
  const std::string_view u = "\u00FC";
  for (std::size_t at = 0; at < lower->size();) {
    if (std::string_view(*lower).substr(at).starts_with(u)) {
      out += 'v';
      at += u.size();
    } else {
      out += (*lower)[at++];
    }
  }
  return out;
}

bool isSeparator(char c) { return c == ' ' || c == '\''; }

std::optional<std::string> foldedWithoutSeparators(std::string_view text) {
  std::optional<std::string> out = folded(text);
  if (out) std::erase_if(*out, isSeparator);
  return out;
}

std::size_t characterCount(std::string_view text) { return text::graphemeCount(text); }

std::vector<std::string> syllablesOf(std::string_view reading) {
  std::vector<std::string> syllables;
  std::string piece;
  for (char c : reading) {
    if (!isSeparator(c)) {
      piece += c;
    } else if (!piece.empty()) {
      syllables.push_back(std::move(piece));
      piece.clear();
    }
  }
  if (!piece.empty()) syllables.push_back(std::move(piece));
  return syllables;
}

std::vector<std::string> fullForms(std::string_view syllable) {
  std::string canonical = PinyinInputMatch::canonicalSyllable(syllable);
  if (canonical == "lve") return {"lve", "lue"};
  if (canonical == "nve") return {"nve", "nue"};
  return {canonical};
}

// The first letter, and the two-letter initial of a zh, ch or sh syllable.
std::vector<std::string> abbreviations(std::string_view syllable) {
  std::string canonical = PinyinInputMatch::canonicalSyllable(syllable);
  if (canonical.empty()) return {};
  std::vector<std::string> forms{canonical.substr(0, 1)};
  if ((canonical.starts_with("zh") || canonical.starts_with("ch") || canonical.starts_with("sh"))) {
    forms.push_back(canonical.substr(0, 2));
  }
  return forms;
}

bool onlyIn(std::string_view text, char low, char high) {
  return std::all_of(text.begin(), text.end(), [&](char c) { return c >= low && c <= high; });
}

}  // namespace

std::string PinyinInputMatch::canonicalSyllable(std::string_view syllable) {
  std::string out = folded(syllable).value_or(std::string(syllable));
  if (out == "lue") return "lve";
  if (out == "nue") return "nve";
  return out;
}

bool PinyinInputMatch::isFullSpelling(std::string_view input, std::string_view reading) {
  const std::optional<std::string> typed = foldedWithoutSeparators(input);
  if (!typed || typed->empty() || characterCount(*typed) > longestSpelledInput) return false;
  const std::vector<std::string> syllables = syllablesOf(reading);
  if (syllables.empty()) return false;
  std::set<std::size_t> positions{0};
  for (const std::string& syllable : syllables) {
    std::set<std::size_t> next;
    for (std::size_t p : positions) {
      for (const std::string& form : fullForms(syllable)) {
        if (std::string_view(*typed).substr(p).starts_with(form)) next.insert(p + form.size());
      }
    }
    positions = std::move(next);
  }
  return positions.contains(typed->size());
}

bool PinyinInputMatch::covers(std::string_view input, std::string_view reading, int maxAbbreviations) {
  const std::optional<std::string> typed = foldedWithoutSeparators(input);
  const std::optional<std::string> lowerReading = lowered(reading);
  if (!typed || !lowerReading || typed->empty() || characterCount(*typed) > longestCoveredInput) return false;
  const std::vector<std::string> syllables = syllablesOf(*lowerReading);
  if (syllables.empty() || syllables.size() > mostCoveredSyllables) return false;
  const std::size_t end = typed->size();
  std::map<std::size_t, int> reached{{0, 0}};
  for (std::size_t s = 0; s < syllables.size(); ++s) {
    const std::string& syllable = syllables[s];
    std::map<std::size_t, int> next;
    auto offer = [&](std::size_t position, int count) {
      if (count > maxAbbreviations) return;
      auto [slot, inserted] = next.emplace(position, count);
      if (!inserted) slot->second = std::min(slot->second, count);
    };
    for (const auto& [p, abbreviated] : reached) {
      if (p >= end) continue;
      const std::string_view rest = std::string_view(*typed).substr(p);
      if (s + 1 == syllables.size() && std::string_view(syllable).starts_with(rest)) {
        offer(end, abbreviated + (rest == syllable ? 0 : 1));
      }
      for (const std::string& form : fullForms(syllable)) {
        if (rest.starts_with(form)) offer(p + form.size(), abbreviated);
      }
      for (const std::string& form : abbreviations(syllable)) {
        if (rest.starts_with(form)) offer(p + form.size(), abbreviated + 1);
      }
    }
    if (next.empty()) return false;
    reached = std::move(next);
  }
  return reached.contains(end);
}

std::optional<std::size_t> PinyinInputMatch::consumedPrefix(std::string_view input, std::string_view reading,
                                                            bool nineKey) {
  const std::optional<std::string> typed = folded(input);
  const std::optional<std::string> lowerReading = lowered(reading);
  if (!typed || !lowerReading || typed->empty() || characterCount(*typed) > longestSpelledInput) return std::nullopt;
  if (!(nineKey ? onlyIn(*typed, '2', '9') : onlyIn(*typed, 'a', 'z'))) return std::nullopt;
  const std::vector<std::string> syllables = syllablesOf(*lowerReading);
  if (syllables.empty() || syllables.size() > mostConsumingSyllables) return std::nullopt;
  const auto spelled = [&](const std::string& letters) {
    return nineKey ? NineKeySpelling::encode(letters).value_or("") : letters;
  };
  const std::size_t end = typed->size();
  std::set<std::size_t> positions{0};
  for (std::size_t s = 0; s < syllables.size(); ++s) {
    const std::string& syllable = syllables[s];
    if (!onlyIn(syllable, 'a', 'z')) return std::nullopt;
    const std::string spelling = spelled(syllable);
    std::vector<std::string> forms;
    for (const std::string& form : fullForms(syllable)) forms.push_back(spelled(form));
    for (const std::string& form : abbreviations(syllable)) forms.push_back(spelled(form));
    std::set<std::size_t> next;
    for (std::size_t p : positions) {
      if (p >= end) continue;
      const std::string_view rest = std::string_view(*typed).substr(p);
      if (s + 1 == syllables.size() && std::string_view(spelling).starts_with(rest)) next.insert(end);
      for (const std::string& form : forms) {
        if (!form.empty() && rest.starts_with(form)) next.insert(p + form.size());
      }
    }
    if (next.empty()) return std::nullopt;
    positions = std::move(next);
  }
  return *positions.rbegin();
}

int PinyinInputMatch::candidatePriority(std::string_view input, std::string_view reading, bool corrected) {
  const std::optional<std::string> typed = foldedWithoutSeparators(input);
  if (!typed || typed->empty() || !onlyIn(*typed, 'a', 'z')) return 0;
  if (corrected) return 1;
  if (isFullSpelling(*typed, reading)) return 3;
  const bool hasVowel = typed->find_first_of("aeiouv") != std::string::npos;
  const int allowance = typed->size() >= longInput && hasVowel ? 1 : INT_MAX;
  return covers(*typed, reading, allowance) ? 2 : 0;
}

}  // namespace quillix
