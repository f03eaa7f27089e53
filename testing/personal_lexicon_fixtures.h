#pragma once

#include <cstdio>
#include <string>

#include "kit/lexicon/personal/personal_lexicon_entry.h"

namespace quillix::testing {

inline encoding::Uuid uuidOf(unsigned n) {
  char text[37];
  std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012X", n);
  return encoding::Uuid::parse(text);
}

inline PersonalLexiconEntry wordEntry(unsigned id, std::string trigger, std::string text) {
  return {uuidOf(id), PersonalLexiconEntry::Kind::word, std::move(text), std::move(trigger)};
}

inline PersonalLexiconEntry phraseEntry(unsigned id, std::string trigger, std::string text) {
  return {uuidOf(id), PersonalLexiconEntry::Kind::phrase, std::move(text), std::move(trigger)};
}

}  // namespace quillix::testing
