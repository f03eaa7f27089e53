#include <algorithm>

#include "app/coordination/learning_sync_failure.h"
#include "app/engine/native_engine.h"
#include "kit/learning/input_data_error.h"
#include "kit/lexicon/learned/phrase_learning_text.h"
#include "platform/failure.h"
#include "quillix/bridge.h"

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

namespace {

std::string normalizedReading(const std::string& reading) {
  return joinedReading(NativeEngine::readingParts(lowerCasedAndTrimmed(reading)));
}

}  // namespace

bool NativeEngine::canManage(const InputCandidate& candidate) const {
  return !candidate.personalID && !candidate.latinInput && !candidate.supplementaryTrigger && !composition_.privacyMode &&
         candidateReading(candidate).has_value();
}

// Only librime's own rows (index 0 up) depend on where the bridge looks for
// pins; the orderings put the engine's rows, negative, first once pinned.
bool NativeEngine::canPin(const InputCandidate& candidate) { return candidate.index < QX_PINNED_ROW_REACH; }

bool NativeEngine::learnAutoPhrase(const std::string& text, const std::string& reading) {
  if (composition_.privacyMode || !PhraseLearningText::isStorable(text)) return false;
  // librime learned the phrase from its own commit: typing it again in a
  // session of the bridge's would count that one commit a second time.
  if (text == bridgeCountedCommit_) return false;
  const auto normalized = normalizedReading(reading);
  if (normalized.empty()) return false;
  markNativeLearningChanged();
  return bridge_.learnPhrase(normalized, text) == 1;
}

int NativeEngine::autoPhraseStatus(EngineBridge& bridge, const std::string& text) {
  return bridge.autoPhraseStatus(text);
}

void NativeEngine::adoptManagedChange(const std::string& reading, const std::string& text) {
  checkpoints_.dropPendingMetadata();
  words_.adoptManagedChange(reading, text);
}

bool NativeEngine::forgetAutoPhrase(const std::string& text, const std::string& reading) {
  if (composition_.privacyMode || !choices_.writable() || !words_.coordinator()) return false;
  const auto normalized = normalizedReading(reading);
  if (normalized.empty()) return false;
  markNativeLearningChanged();
  bool forgotten = false;
  try {
    words_.coordinator()->forget(normalized, text, 0);
    adoptManagedChange(normalized, text);
    if (bridge_.forgetPhrase(normalized, text) >= 0) {
      choices_.forget(text, normalized);
      forgotten = true;
    }
  } catch (const std::exception&) {
    forgotten = false;
  }
  applyPins();
  reload();
  return forgotten;
}

void NativeEngine::manage(const InputCandidate& candidate, std::optional<bool> pinned) {
  const auto reading = candidateReading(candidate);
  if (!isUsable() || !canManage(candidate) || !reading || !words_.coordinator()) fail(InputDataError::invalidRecord);
  // A pin the bridge would never reach is refused rather than kept unseen.
  if (pinned == true && !canPin(candidate)) fail(InputDataError::invalidRecord);
  markNativeLearningChanged();
  // An automatically learned phrase is forgotten rather than reset.
  if (!pinned && !isPinned(candidate) && autoPhraseStatus(bridge_, candidate.text) == 2) {
    if (!forgetAutoPhrase(candidate.text, *reading)) fail(LearningSyncFailure::importFailed);
    return;
  }
  words_.coordinator()->manage(*reading, candidate.text, pinned);
  adoptManagedChange(*reading, candidate.text);
  // The bridge refuses a count reset while this engine's session is open;
  // the coordination's recorded reset reaches the user dictionary at the
  // next native checkpoint, which runs with every session closed.
  std::exception_ptr error;
  if (!pinned) {
    try {
      if (!choices_.writable()) fail(InputDataError::invalidRecord);
      choices_.forget(candidate.text, *reading);
    } catch (...) {
      error = std::current_exception();
    }
  }
  applyPins();
  reload();
  if (error) std::rethrow_exception(error);
}

bool NativeEngine::isPinned(const InputCandidate& candidate) const {
  const auto reading = candidateReading(candidate);
  if (!reading) return false;
  return words_.isPinned(*reading, candidate.text);
}

void NativeEngine::applyPins() { words_.applyPins(); }

}  // namespace quillix
