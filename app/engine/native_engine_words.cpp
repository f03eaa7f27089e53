#include <algorithm>
#include <iterator>

#include "app/engine/native_engine.h"
#include "kit/lexicon/phrase_learning_text.h"

namespace quillix {

namespace {

std::string lowerCasedAndTrimmed(const std::string& text) {
  std::string lowered;
  for (char c : text) lowered += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  const auto first = lowered.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return lowered.substr(first, lowered.find_last_not_of(" \t") - first + 1);
}

std::string joinedReading(const std::vector<std::string>& parts) {
  std::string reading;
  for (const auto& part : parts) {
    if (!reading.empty()) reading += ' ';
    reading += part;
  }
  return reading;
}

}  // namespace

std::optional<std::string> NativeEngine::candidateReading(const InputCandidate& candidate) {
  const auto comment = lowerCasedAndTrimmed(candidate.comment);
  if (comment.empty()) return std::nullopt;
  if (!std::all_of(comment.begin(), comment.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == ' ' || c == '\''; }))
    return std::nullopt;
  return joinedReading(readingParts(comment));
}

bool NativeEngine::canManage(const InputCandidate& candidate) const {
  return !candidate.personalID && !candidate.latinInput && !candidate.supplementaryTrigger && !privacyMode_ &&
         candidateReading(candidate).has_value();
}

bool NativeEngine::learnAutoPhrase(const std::string& text, const std::string& reading) {
  if (privacyMode_ || !PhraseLearningText::isStorable(text)) return false;
  const auto normalized = joinedReading(readingParts(lowerCasedAndTrimmed(reading)));
  if (normalized.empty()) return false;
  markNativeLearningChanged();
  return bridge_.learnPhrase(normalized, text) == 1;
}

bool NativeEngine::isPinned(const InputCandidate& candidate) const {
  const auto reading = candidateReading(candidate);
  if (!reading) return false;
  return std::any_of(managedEntries_.begin(), managedEntries_.end(), [&](const LearningEntry& entry) {
    return !entry.deleted && entry.pinned && entry.reading == *reading && entry.text == candidate.text;
  });
}

void NativeEngine::applyPins() {
  for (const auto& pin : appliedPins_) bridge_.setWordPinned(pin.reading, pin.text, false);
  appliedPins_.clear();
  std::copy_if(managedEntries_.begin(), managedEntries_.end(), std::back_inserter(appliedPins_),
               [](const LearningEntry& entry) { return entry.pinned && !entry.deleted; });
  // A refused pin only leaves the bridge's own order.
  for (const auto& pin : appliedPins_) bridge_.setWordPinned(pin.reading, pin.text, true);
}

}  // namespace quillix
