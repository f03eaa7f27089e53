#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/encoding/uuid.h"

namespace quillix {

// One user word or quick phrase of the personal lexicon.
struct PersonalLexiconEntry {
  enum class Kind { word, phrase };

  encoding::Uuid id;
  Kind kind = Kind::word;
  std::string text;
  std::string trigger;

  static std::string_view kindName(Kind kind);
  // The kind of that name, or nothing for any other text.
  static std::optional<Kind> kindNamed(std::string_view name);
  // Kind name, trigger and text joined by U+001F: what makes two entries duplicates.
  std::string contentKey() const;
  friend bool operator==(const PersonalLexiconEntry& a, const PersonalLexiconEntry& b);
};

}  // namespace quillix
