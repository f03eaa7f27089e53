#include "kit/lexicon/personal/personal_lexicon_entry.h"

#include "kit/learning/text/canonical_text.h"

namespace quillix {

std::string_view PersonalLexiconEntry::kindName(Kind kind) { return kind == Kind::word ? "word" : "phrase"; }

std::optional<PersonalLexiconEntry::Kind> PersonalLexiconEntry::kindNamed(std::string_view name) {
  for (const Kind kind : {Kind::word, Kind::phrase}) {
    if (name == kindName(kind)) return kind;
  }
  return std::nullopt;
}

std::string PersonalLexiconEntry::contentKey() const {
  std::string key(kindName(kind));
  key.append(1, '\x1F').append(trigger).append(1, '\x1F').append(text);
  return key;
}

bool operator==(const PersonalLexiconEntry& a, const PersonalLexiconEntry& b) {
  return a.id == b.id && a.kind == b.kind && canonicallyEqual(a.text, b.text) &&
         canonicallyEqual(a.trigger, b.trigger);
}

}  // namespace quillix
