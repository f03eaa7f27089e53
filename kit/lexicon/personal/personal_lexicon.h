#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "kit/learning/model/personal_lexicon_sync.h"
#include "kit/lexicon/personal/personal_lexicon_entry.h"

namespace quillix {

// The user's own words and quick phrases, in display order. A plain value:
// every edit validates the whole result and leaves the lexicon unchanged
// when it throws Failure<InputDataError>.
struct PersonalLexicon {
  using Entry = PersonalLexiconEntry;
  using Kind = PersonalLexiconEntry::Kind;
  // The valid pinyin syllables; without a set, word syllables are not looked up.
  using Syllables = std::set<std::string, std::less<>>;

  static constexpr std::size_t maximumBytes = 524'288;
  static constexpr std::size_t maximumEntries = 1000;

  std::int64_t version = 1;
  std::vector<Entry> entries;
  std::optional<PersonalLexiconSync> synchronization;

  // The trigger normal form: lower case, "ü" as "v", apostrophes and runs of
  // white space as single spaces, none at either end.
  static std::string normalized(std::string_view trigger);
  // The entry as upsert stores it: trigger in normal form, and for a word
  // the syllables "lue" and "nue" spelt "lve" and "nve".
  static Entry normalizedEntry(const Entry& entry);

  void validate(const Syllables* syllables = nullptr) const;
  void upsert(const Entry& entry, const Syllables* syllables = nullptr);
  void remove(const encoding::Uuid& id);
  void merge(const PersonalLexicon& other, const Syllables* syllables = nullptr);
  // The entries offered for typed input, in lexicon order. Nine-key input
  // matches by digit code, and the syllables already picked (the letter
  // pieces before the first apostrophe-separated digits) must lead a word's
  // reading; letter input matches a phrase's trigger or spells a word's
  // reading in full. Unusable input matches nothing.
  std::vector<Entry> matches(std::string_view input, bool nineKey) const;

  friend bool operator==(const PersonalLexicon&, const PersonalLexicon&) = default;
};

}  // namespace quillix
