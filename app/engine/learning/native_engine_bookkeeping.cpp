#include <algorithm>

#include "app/engine/native_engine.h"
#include "app/services/keyboard_preferences.h"
#include "kit/lexicon/context/sentence_context_window.h"

namespace quillix {

void NativeEngine::observeCommit(const std::string& commit) {
  if (commit.empty()) return;
  // The commit teaches the bridge: rows probed before it may have moved.
  releaseProbes();
  for (const auto& staged : stagedRelearnChoices_)
    if (commit.starts_with(staged.prefix)) enqueueExplicitRelearn(staged.row);
  stagedRelearnChoices_.clear();
  context_.noteCommit(commit);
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
  std::erase_if(stagedRelearnChoices_,
                [&](const StagedRelearnChoice& staged) { return !current.starts_with(staged.prefix); });
  if (current != previousPrefix + candidate.text || current == previousPrefix) return;
  const auto id = row->id();
  if (std::any_of(stagedRelearnChoices_.begin(), stagedRelearnChoices_.end(), [&](const StagedRelearnChoice& staged) {
        return staged.prefix == current && staged.row.id() == id;
      }))
    return;
  stagedRelearnChoices_.push_back({current, *row});
}

std::optional<LearningEntry> NativeEngine::explicitRelearnRow(const InputCandidate& candidate) const {
  if (composition_.privacyMode || !KeyboardPreferences::rememberWords()) return std::nullopt;
  // Words of the user's own lexicons never reach the bridge's learning.
  if (candidate.personalID || candidate.latinInput || candidate.supplementaryTrigger) return std::nullopt;
  const auto reading = candidateReading(candidate);
  if (!reading) return std::nullopt;
  const auto managed = std::find_if(managedEntries_.begin(), managedEntries_.end(), [&](const LearningEntry& entry) {
    return entry.reading == *reading && entry.text == candidate.text;
  });
  if (managed != managedEntries_.end()) return *managed;
  LearningEntry entry;
  entry.reading = *reading;
  entry.text = candidate.text;
  return entry;
}

void NativeEngine::enqueueExplicitRelearn(const LearningEntry& entry) {
  auto key = entry.id();
  if (!pendingRelearnIntents_.count(key) && pendingRelearnIntents_.size() >= pendingRelearnLimit) return;
  pendingRelearnIntents_.insert_or_assign(std::move(key), entry);
  managementPending_ = true;
}

}  // namespace quillix
