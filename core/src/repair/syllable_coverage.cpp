#include "repair/syllable_coverage.h"

#include <algorithm>
#include <map>

#include "nine_key/nine_path.h"

namespace quillix::pinyin {
namespace {

constexpr std::size_t longestFullSpelling = 128;
constexpr std::size_t longestCovered = 96;
constexpr std::size_t mostCoveredSyllables = 32;
constexpr std::size_t longestConsumed = 128;
constexpr std::size_t mostConsumedSyllables = 64;
constexpr std::int32_t unlimited = 1000000;

// The typed letters as is_full_spelling and covers compare them.
std::string typedLetters(std::string_view typed) {
  std::string letters = canonical_syllable(typed);
  std::erase_if(letters, [](char c) { return c == ' ' || c == '\''; });
  return letters;
}

bool hasTwoLetterInitial(std::string_view syllable) {
  return syllable.starts_with("zh") || syllable.starts_with("ch") || syllable.starts_with("sh");
}

// The ways a syllable may be typed: its first letter, each full form, and
// a zh/ch/sh initial.
std::vector<std::string> spellingsOf(const std::string& syllable) {
  std::vector<std::string> spellings{syllable.substr(0, 1)};
  for (auto& form : full_forms(syllable)) spellings.push_back(std::move(form));
  if (hasTwoLetterInitial(syllable)) spellings.push_back(syllable.substr(0, 2));
  return spellings;
}

}  // namespace

std::string canonical_syllable(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == 0xC3 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBC) {
      out += 'v';
      ++i;
    } else if (c >= 'A' && c <= 'Z') {
      out += static_cast<char>(c - 'A' + 'a');
    } else {
      out += static_cast<char>(c);
    }
  }
  if (out == "lue") return "lve";
  if (out == "nue") return "nve";
  return out;
}

std::vector<std::string> full_forms(std::string_view syllable) {
  const std::string canonical = canonical_syllable(syllable);
  if (canonical == "lve") return {"lve", "lue"};
  if (canonical == "nve") return {"nve", "nue"};
  return {canonical};
}

bool is_full_spelling(std::string_view typed, std::string_view reading) {
  const std::string letters = typedLetters(typed);
  const auto syllables = reading_parts(reading);
  if (letters.empty() || letters.size() > longestFullSpelling || syllables.empty()) return false;
  std::set<std::size_t> positions{0};
  for (const auto& syllable : syllables) {
    std::set<std::size_t> next;
    for (std::size_t b : positions) {
      for (const auto& form : full_forms(syllable)) {
        if (!form.empty() && std::string_view(letters).substr(b).starts_with(form)) next.insert(b + form.size());
      }
    }
    if (next.empty()) return false;
    positions = std::move(next);
  }
  return positions.contains(letters.size());
}

bool covers(std::string_view typed, std::string_view reading, std::int32_t abbreviations) {
  const std::string letters = typedLetters(typed);
  const auto syllables = reading_parts(reading);
  if (letters.empty() || letters.size() > longestCovered || syllables.empty() ||
      syllables.size() > mostCoveredSyllables)
    return false;
  std::map<std::size_t, std::int32_t> reached{{0, 0}};
  for (std::size_t k = 0; k < syllables.size(); ++k) {
    const std::string& syllable = syllables[k];
    const auto forms = full_forms(syllable);
    std::map<std::size_t, std::int32_t> next;
    const auto reach = [&](std::size_t position, std::int32_t count) {
      if (count > abbreviations) return;
      const auto found = next.find(position);
      if (found == next.end() || count < found->second) next[position] = count;
    };
    for (const auto& [d, t] : reached) {
      if (d >= letters.size()) continue;
      const std::string_view rest = std::string_view(letters).substr(d);
      if (k + 1 == syllables.size() && std::string_view(syllable).starts_with(rest))
        reach(letters.size(), t + (rest == syllable ? 0 : 1));
      for (const auto& spelling : spellingsOf(syllable)) {
        if (spelling.empty() || !rest.starts_with(spelling)) continue;
        const bool abbreviated = std::find(forms.begin(), forms.end(), spelling) == forms.end();
        reach(d + spelling.size(), t + (abbreviated ? 1 : 0));
      }
    }
    if (next.empty()) return false;
    reached = std::move(next);
  }
  return reached.contains(letters.size());
}

std::int32_t consumed_prefix(std::string_view typed, std::string_view reading, bool nine_key) {
  const std::string text = canonical_syllable(typed);
  const auto syllables = reading_parts(reading);
  const auto typedCharacter = [&](char c) { return nine_key ? (c >= '2' && c <= '9') : (c >= 'a' && c <= 'z'); };
  if (text.empty() || text.size() > longestConsumed || syllables.empty() || syllables.size() > mostConsumedSyllables ||
      !std::all_of(text.begin(), text.end(), typedCharacter))
    return -1;
  const auto converted = [&](const std::string& spelling) { return nine_key ? encode_nine(spelling) : spelling; };
  std::set<std::size_t> positions{0};
  for (std::size_t k = 0; k < syllables.size(); ++k) {
    const std::string& syllable = syllables[k];
    if (!std::all_of(syllable.begin(), syllable.end(), [](char c) { return c >= 'a' && c <= 'z'; })) return -1;
    const std::string whole = converted(syllable);
    std::set<std::size_t> next;
    for (std::size_t d : positions) {
      if (d >= text.size()) continue;
      const std::string_view rest = std::string_view(text).substr(d);
      if (k + 1 == syllables.size() && !whole.empty() && std::string_view(whole).starts_with(rest)) next.insert(text.size());
      for (const auto& spelling : spellingsOf(syllable)) {
        const std::string p = converted(spelling);
        if (!p.empty() && rest.starts_with(p)) next.insert(d + p.size());
      }
    }
    if (next.empty()) return -1;
    positions = std::move(next);
  }
  return static_cast<std::int32_t>(*positions.rbegin());
}

bool preserves_native_consumption(std::string_view typed, std::string_view reading,
                                  const std::set<std::string>& syllables) {
  if (covers(typed, reading, unlimited)) return true;
  const std::int32_t consumed = consumed_prefix(typed, reading, false);
  if (consumed <= 0 || static_cast<std::size_t>(consumed) >= typed.size()) return false;
  const std::string leftover = canonical_syllable(typed.substr(static_cast<std::size_t>(consumed)));
  if (syllables.contains(leftover)) return false;
  return std::any_of(syllables.begin(), syllables.end(), [&](const std::string& s) { return s.starts_with(leftover); });
}

}  // namespace quillix::pinyin

namespace quillix::bridge {

std::string joined_repair_reading(std::string_view reading) {
  std::string joined;
  for (const auto& syllable : pinyin::reading_parts(reading)) joined += syllable;
  return joined;
}

}  // namespace quillix::bridge
