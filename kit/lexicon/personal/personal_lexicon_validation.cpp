#include <algorithm>
#include <unordered_set>

#include "kit/learning/input_data_error.h"
#include "kit/learning/text/canonical_text.h"
#include "kit/learning/text/white_space.h"
#include "kit/lexicon/personal/personal_lexicon.h"
#include "platform/failure.h"
#include "platform/text/unicode.h"
#include "platform/text/utf8.h"

namespace quillix {
namespace {

constexpr std::size_t maximumTextBytes = 2048;
constexpr std::size_t maximumTriggerBytes = 192;
constexpr std::size_t minimumPhraseTrigger = 2;
constexpr std::size_t maximumPhraseTrigger = 16;
constexpr std::size_t maximumWordSyllables = 32;
constexpr std::size_t maximumSyllableLetters = 8;
constexpr std::size_t maximumWordLetters = 96;
constexpr std::size_t maximumWordCharacters = 64;

bool hasVisibleText(std::string_view text) {
  const auto scalars = text::scalars(text);
  return !std::all_of(scalars.begin(), scalars.end(), isWhiteSpace);
}

bool hasForbiddenControl(std::string_view text) {
  const auto scalars = text::scalars(text);
  return std::any_of(scalars.begin(), scalars.end(), [](char32_t scalar) {
    return scalar != U'\t' && scalar != U'\n' && text::generalCategory(scalar) == text::GeneralCategory::control;
  });
}

std::vector<std::string_view> syllablesOf(std::string_view trigger) {
  std::vector<std::string_view> syllables;
  std::size_t start = 0;
  while (start < trigger.size()) {
    auto end = std::min(trigger.find(' ', start), trigger.size());
    syllables.push_back(trigger.substr(start, end - start));
    start = end + 1;
  }
  return syllables;
}

bool isLowerLetters(std::string_view syllable) {
  return std::all_of(syllable.begin(), syllable.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

bool wordFits(const PersonalLexicon::Entry& entry, const std::vector<std::string_view>& syllables,
              const PersonalLexicon::Syllables* known) {
  std::size_t letters = 0;
  for (auto syllable : syllables) {
    if (syllable.size() > maximumSyllableLetters) return false;
    if (known && !known->contains(syllable)) return false;
    letters += syllable.size();
  }
  return syllables.size() <= maximumWordSyllables && letters <= maximumWordLetters &&
         entry.text.find_first_of("\n\t") == std::string::npos &&
         text::graphemeCount(entry.text) <= maximumWordCharacters;
}

bool entryFits(const PersonalLexicon::Entry& entry, const PersonalLexicon::Syllables* known) {
  if (!text::isValidUtf8(entry.text) || !text::isValidUtf8(entry.trigger)) return false;
  if (!hasVisibleText(entry.text) || entry.text.size() > maximumTextBytes || hasForbiddenControl(entry.text)) {
    return false;
  }
  if (entry.trigger.empty() || entry.trigger.size() > maximumTriggerBytes ||
      entry.trigger != PersonalLexicon::normalized(entry.trigger)) {
    return false;
  }
  auto syllables = syllablesOf(entry.trigger);
  if (!std::all_of(syllables.begin(), syllables.end(), isLowerLetters)) return false;
  if (entry.kind == PersonalLexicon::Kind::phrase) {
    return syllables.size() == 1 && entry.trigger.size() >= minimumPhraseTrigger &&
           entry.trigger.size() <= maximumPhraseTrigger;
  }
  return wordFits(entry, syllables, known);
}

}  // namespace

void PersonalLexicon::validate(const Syllables* syllables) const {
  if (version != 1 || entries.size() > maximumEntries) fail(InputDataError::incompatibleSchema);
  std::set<encoding::Uuid> ids;
  std::unordered_set<std::string> contents;
  for (const auto& entry : entries) {
    bool valid = ids.insert(entry.id).second && entryFits(entry, syllables) &&
                 contents.insert(canonicalText(entry.contentKey())).second;
    if (!valid) fail(InputDataError::invalidRecord);
  }
  if (synchronization && synchronization->materialized().entries != entries) fail(InputDataError::invalidRecord);
}

}  // namespace quillix
