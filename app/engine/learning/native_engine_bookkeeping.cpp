#include "app/engine/native_engine.h"
#include "app/services/keyboard_preferences.h"
#include "kit/lexicon/context/sentence_context_window.h"

namespace quillix {

void NativeEngine::observeCommit(const std::string& commit) {
  if (commit.empty()) return;
  bridgeCountedCommit_.clear();
  // The commit teaches the bridge: rows probed before it may have moved.
  releaseProbes();
  words_.commitStagedChoices(commit);
  context_.noteCommit(commit);
}

void NativeEngine::observeBridgeCommit(const std::string& commit) {
  observeCommit(commit);
  bridgeCountedCommit_ = commit;
}

void NativeEngine::finishExplicitChoice(const InputCandidate& candidate, const std::string& previousPrefix,
                                        const std::string& commit) {
  const auto row = explicitRelearnRow(candidate);
  if (!row) return;
  if (!commit.empty()) {
    enqueueExplicitRelearn(*row);
    return;
  }
  // Only a front part was chosen: the row waits for the commit that carries
  // the prefix it made. Choices the user went back on no longer fit.
  const auto current = selectedPrefixText();
  words_.dropStagedBeyond(current);
  if (current != previousPrefix + candidate.text || current == previousPrefix) return;
  words_.stageRelearn(current, *row);
}

std::optional<LearningEntry> NativeEngine::explicitRelearnRow(const InputCandidate& candidate) const {
  if (composition_.privacyMode || !KeyboardPreferences::rememberWords()) return std::nullopt;
  // Words of the user's own lexicons never reach the bridge's learning.
  if (candidate.personalID || candidate.latinInput || candidate.supplementaryTrigger) return std::nullopt;
  const auto reading = candidateReading(candidate);
  if (!reading) return std::nullopt;
  return words_.relearnEntry(*reading, candidate.text);
}

void NativeEngine::enqueueExplicitRelearn(const LearningEntry& entry) {
  words_.enqueueRelearn(entry);
}

}  // namespace quillix
