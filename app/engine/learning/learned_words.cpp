#include "app/engine/learning/learned_words.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace quillix {
namespace {

// Whether the checkpoint met an intent: it reported the intents applied, or
// holds the word alive at the intent's generation or a later one.
bool intentMet(const LearningEntry& intent, const CompletedNativeCheckpoint& completed) {
  if (completed.relearnIntentsProcessed) return true;
  const auto id = intent.id();
  for (const auto& entry : completed.entries)
    if (entry.id() == id && !entry.deleted && entry.generation >= intent.generation) return true;
  return false;
}

}  // namespace

LearnedWords::LearnedWords(EngineBridge& bridge) : bridge_(bridge) {}

void LearnedWords::open(std::shared_ptr<LearningCoordination> coordinator) { coordinator_ = std::move(coordinator); }

void LearnedWords::close() {
  pendingRelearnIntents_.clear();
  stagedRelearnChoices_.clear();
  coordinator_.reset();
}

std::vector<LearningEntry> LearnedWords::journalEntries() const {
  const auto journal = coordinator_->readJournal();
  std::vector<LearningEntry> entries;
  for (const auto& [id, entry] : journal.checkpoint().model().entries()) entries.push_back(entry);
  return entries;
}

void LearnedWords::readManagedEntries() {
  try {
    managedEntries_ = journalEntries();
  } catch (const std::exception&) {
    managedEntries_.clear();
  }
}

void LearnedWords::adoptManagedChange(const std::string& reading, const std::string& text) {
  pendingRelearnIntents_.erase(LearningEntry::idOf(reading, text));
  managedEntries_ = journalEntries();
  managementPending_ = true;
}

void LearnedWords::adoptManagedEntries(std::vector<LearningEntry> entries) { managedEntries_ = std::move(entries); }

bool LearnedWords::isPinned(const std::string& reading, const std::string& text) const {
  return std::any_of(managedEntries_.begin(), managedEntries_.end(), [&](const LearningEntry& entry) {
    return !entry.deleted && entry.pinned && entry.reading == reading && entry.text == text;
  });
}

void LearnedWords::applyPins() {
  std::vector<LearningEntry> pinned;
  std::copy_if(managedEntries_.begin(), managedEntries_.end(), std::back_inserter(pinned),
               [](const LearningEntry& entry) { return entry.pinned && !entry.deleted; });
  replacePins(pinned);
}

void LearnedWords::replacePins(const std::vector<LearningEntry>& pins) {
  for (const auto& pin : appliedPins_) bridge_.setWordPinned(pin.reading, pin.text, false);
  appliedPins_ = pins;
  for (const auto& pin : appliedPins_) bridge_.setWordPinned(pin.reading, pin.text, true);
}

LearningEntry LearnedWords::relearnEntry(const std::string& reading, const std::string& text) const {
  const auto managed = std::find_if(managedEntries_.begin(), managedEntries_.end(), [&](const LearningEntry& entry) {
    return entry.reading == reading && entry.text == text;
  });
  if (managed != managedEntries_.end()) return *managed;
  LearningEntry entry;
  entry.reading = reading;
  entry.text = text;
  return entry;
}

void LearnedWords::enqueueRelearn(const LearningEntry& entry) {
  auto key = entry.id();
  if (!pendingRelearnIntents_.count(key) && pendingRelearnIntents_.size() >= pendingRelearnLimit) return;
  pendingRelearnIntents_.insert_or_assign(std::move(key), entry);
  managementPending_ = true;
}

void LearnedWords::stageRelearn(const std::string& prefix, const LearningEntry& row) {
  const auto id = row.id();
  if (std::any_of(stagedRelearnChoices_.begin(), stagedRelearnChoices_.end(), [&](const StagedRelearnChoice& staged) {
        return staged.prefix == prefix && staged.row.id() == id;
      }))
    return;
  stagedRelearnChoices_.push_back({prefix, row});
}

void LearnedWords::dropStagedBeyond(const std::string& selectedPrefix) {
  std::erase_if(stagedRelearnChoices_,
                [&](const StagedRelearnChoice& staged) { return !selectedPrefix.starts_with(staged.prefix); });
}

void LearnedWords::commitStagedChoices(const std::string& commit) {
  for (const auto& staged : stagedRelearnChoices_)
    if (commit.starts_with(staged.prefix)) enqueueRelearn(staged.row);
  stagedRelearnChoices_.clear();
}

void LearnedWords::settleRelearnIntents(const std::vector<LearningEntry>& sent,
                                        const CompletedNativeCheckpoint& completed) {
  for (const auto& intent : sent) {
    const auto pending = pendingRelearnIntents_.find(intent.id());
    if (pending != pendingRelearnIntents_.end() && pending->second.generation == intent.generation &&
        intentMet(intent, completed))
      pendingRelearnIntents_.erase(pending);
  }
}

}  // namespace quillix
