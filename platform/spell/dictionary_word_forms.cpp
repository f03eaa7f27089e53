#include "platform/spell/dictionary_word_forms.h"

#include <algorithm>
#include <array>
#include <bit>
#include <string>

#include "platform/spell/dictionary_lines.h"

namespace quillix::spell {
namespace {

// Directives through which hunspell accepts words that no stem with its
// affixes spells, or that change how flags are read.
constexpr std::array<std::string_view, 7> unfollowedDirectives = {
    "FLAG", "AF", "IGNORE", "COMPOUNDFLAG", "COMPOUNDBEGIN", "COMPOUNDMIDDLE", "COMPOUNDEND"};

struct Affix {
  std::string_view strip;
  std::string_view append;
};

struct AffixRules {
  // By flag byte.
  std::array<std::vector<Affix>, 256> prefixes;
  std::array<std::vector<Affix>, 256> suffixes;
  std::string compoundRuleFlags;
  bool followed = true;
};

bool space(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::vector<std::string_view> fieldsOf(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && space(line[at])) ++at;
    const auto start = at;
    while (at < line.size() && !space(line[at])) ++at;
    if (at > start) fields.push_back(line.substr(start, at - start));
  }
  return fields;
}

bool asciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool holdsAsciiLetter(std::string_view text) { return std::any_of(text.begin(), text.end(), asciiLetter); }
std::string_view affixText(std::string_view field) { return field == "0" ? std::string_view{} : field; }

std::vector<std::string_view> linesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t start = 0; start < text.size();) {
    const auto end = std::min(text.find('\n', start), text.size());
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Each PFX and SFX line is read as an entry, headers too: a header's count
// only makes forms with digits, which no word of letters matches.
AffixRules rulesOf(std::string_view text) {
  AffixRules rules;
  for (const auto line : linesOf(text)) {
    const auto fields = fieldsOf(line);
    if (fields.empty()) continue;
    const auto name = fields[0];
    if (std::find(unfollowedDirectives.begin(), unfollowedDirectives.end(), name) != unfollowedDirectives.end()) {
      rules.followed = false;
    } else if ((name == "PFX" || name == "SFX") && fields.size() >= 4 && fields[1].size() == 1) {
      // An append with flags of its own lets further affixes follow.
      if (fields[3].find('/') != std::string_view::npos) rules.followed = false;
      auto& table = name == "PFX" ? rules.prefixes : rules.suffixes;
      table[static_cast<unsigned char>(fields[1][0])].push_back({affixText(fields[2]), affixText(fields[3])});
    } else if (name == "COMPOUNDRULE" && fields.size() >= 2) {
      for (char c : fields[1])
        if (c != '*' && c != '?' && c != '(' && c != ')') rules.compoundRuleFlags += c;
    } else if ((name == "ICONV" || name == "BREAK") && fields.size() >= 2 && holdsAsciiLetter(fields[1])) {
      rules.followed = false;
    }
  }
  return rules;
}

std::uint64_t step(std::uint64_t hash, char c) { return (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ull; }

std::uint64_t hashOf(std::string_view word) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (char c : word) hash = step(hash, c);
  return hash;
}

std::uint32_t fingerprintOf(std::uint64_t hash) { return static_cast<std::uint32_t>(hash >> 32) | 1u; }

// Fingerprints of the distinct hashes, open addressing over a power of two.
std::vector<std::uint32_t> slotsOf(std::vector<std::uint64_t>& hashes) {
  std::sort(hashes.begin(), hashes.end());
  hashes.erase(std::unique(hashes.begin(), hashes.end()), hashes.end());
  std::vector<std::uint32_t> slots(std::bit_ceil(std::max<std::size_t>(2 * hashes.size(), 2)), 0);
  const auto mask = slots.size() - 1;
  for (const auto hash : hashes) {
    auto slot = static_cast<std::size_t>(hash) & mask;
    while (slots[slot] != 0) slot = (slot + 1) & mask;
    slots[slot] = fingerprintOf(hash);
  }
  return slots;
}

bool holds(const std::vector<std::uint32_t>& slots, std::uint64_t hash) {
  const auto fingerprint = fingerprintOf(hash);
  const auto mask = slots.size() - 1;
  for (auto slot = static_cast<std::size_t>(hash) & mask; slots[slot] != 0; slot = (slot + 1) & mask)
    if (slots[slot] == fingerprint) return true;
  return false;
}

bool lowerLetters(std::string_view word) {
  return std::all_of(word.begin(), word.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// The hashes of one stem's forms that are words of ASCII letters, folded.
class FormCollector {
 public:
  explicit FormCollector(const AffixRules& rules) : rules_(rules) {}

  void stem(std::string_view stem, std::string_view flags) {
    add(stem);
    prefixes_.clear();
    suffixes_.clear();
    for (std::size_t i = 0; i < flags.size(); ++i) {
      if (flags.find(flags[i]) != i) continue;
      const auto flag = static_cast<unsigned char>(flags[i]);
      for (const auto& affix : rules_.prefixes[flag])
        if (stem.starts_with(affix.strip)) prefixes_.push_back(affix);
      for (const auto& affix : rules_.suffixes[flag])
        if (stem.ends_with(affix.strip)) suffixes_.push_back(affix);
    }
    for (const auto& suffix : suffixes_) add("", stem.substr(0, stem.size() - suffix.strip.size()), suffix.append);
    for (const auto& prefix : prefixes_) {
      const auto rest = stem.substr(prefix.strip.size());
      add(prefix.append, rest, "");
      for (const auto& suffix : suffixes_)
        if (suffix.strip.size() <= rest.size())
          add(prefix.append, rest.substr(0, rest.size() - suffix.strip.size()), suffix.append);
    }
  }

  std::vector<std::uint64_t>& hashes() { return hashes_; }
  std::vector<std::uint64_t>& frontHashes() { return frontHashes_; }

 private:
  void add(std::string_view front, std::string_view middle = {}, std::string_view back = {}) {
    word_.clear();
    for (const auto part : {front, middle, back})
      for (char c : part) {
        if (!asciiLetter(c)) return;
        word_ += static_cast<char>(c | 0x20);
      }
    // Every front's hash is a step of the word's own.
    std::uint64_t hash = hashOf({});
    for (char c : word_) {
      frontHashes_.push_back(hash);
      hash = step(hash, c);
    }
    hashes_.push_back(hash);
  }

  const AffixRules& rules_;
  std::vector<Affix> prefixes_;
  std::vector<Affix> suffixes_;
  std::string word_;
  std::vector<std::uint64_t> hashes_;
  std::vector<std::uint64_t> frontHashes_;
};

// A stem and its flags: the stem ends at the flags' slash or at white
// space, which may begin morphological fields.
struct Entry {
  std::string_view stem;
  std::string_view flags;
};

Entry entryOf(std::string_view line) {
  const auto stemEnd = std::min(line.find_first_of("/ \t"), line.size());
  Entry entry{line.substr(0, stemEnd), {}};
  if (stemEnd < line.size() && line[stemEnd] == '/') {
    const auto flags = line.substr(stemEnd + 1);
    entry.flags = flags.substr(0, std::min(flags.find_first_of(" \t"), flags.size()));
  }
  return entry;
}

}  // namespace

DictionaryWordForms::DictionaryWordForms(std::string_view affixText, std::string_view dictionaryText) {
  const auto rules = rulesOf(affixText);
  if (!rules.followed) return;
  FormCollector forms(rules);
  for (const auto line : dictionaryEntryLines(dictionaryText)) {
    const auto entry = entryOf(line);
    // A compound rule over stems of letters makes words of letters.
    if (std::all_of(entry.stem.begin(), entry.stem.end(), asciiLetter) &&
        entry.flags.find_first_of(rules.compoundRuleFlags) != std::string_view::npos)
      return;
    forms.stem(entry.stem, entry.flags);
  }
  slots_ = slotsOf(forms.hashes());
  frontSlots_ = slotsOf(forms.frontHashes());
}

bool DictionaryWordForms::mayAccept(std::string_view word) const {
  if (slots_.empty() || word.empty() || !lowerLetters(word)) return true;
  return holds(slots_, hashOf(word));
}

bool DictionaryWordForms::mayBegin(std::string_view front) const {
  if (slots_.empty() || front.empty() || !lowerLetters(front)) return true;
  return holds(frontSlots_, hashOf(front)) || holds(slots_, hashOf(front));
}

std::size_t DictionaryWordForms::possibleFront(std::string_view word) const {
  if (slots_.empty() || !lowerLetters(word)) return word.size();
  std::uint64_t hash = hashOf({});
  for (std::size_t length = 1; length <= word.size(); ++length) {
    hash = step(hash, word[length - 1]);
    if (!holds(frontSlots_, hash) && !holds(slots_, hash)) return length - 1;
  }
  return word.size();
}

}  // namespace quillix::spell
