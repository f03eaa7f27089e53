#include <algorithm>
#include <iterator>

#include "app/engine/native_engine.h"

namespace quillix {

std::optional<std::string> NativeEngine::candidateReading(const InputCandidate& candidate) {
  std::string comment;
  for (char c : candidate.comment) comment += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  const auto first = comment.find_first_not_of(" \t");
  if (first == std::string::npos) return std::nullopt;
  comment = comment.substr(first, comment.find_last_not_of(" \t") - first + 1);
  if (!std::all_of(comment.begin(), comment.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == ' ' || c == '\''; }))
    return std::nullopt;
  std::string reading;
  for (const auto& part : readingParts(comment)) {
    if (!reading.empty()) reading += ' ';
    reading += part;
  }
  return reading;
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
