#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/coordination/checkpoint/native_checkpoint.h"
#include "app/coordination/learning_coordination.h"
#include "app/engine/engine_bridge.h"
#include "kit/learning/model/learning_entry.h"

namespace quillix {

// Owns the words the user manages (their coordination, the managed entries
// and the pins they put in the bridge) and the words chosen to be learned
// again, so that a pin or a relearn intent changes in one place only.
class LearnedWords {
 public:
  // A row chosen as a front part of the input: it waits for the commit
  // that carries the prefix it made.
  struct StagedRelearnChoice {
    std::string prefix;
    LearningEntry row;
  };
  static constexpr std::size_t pendingRelearnLimit = 256;

  // The bridge is the engine's, pinned into, and outlives this.
  explicit LearnedWords(EngineBridge& bridge);
  LearnedWords(const LearnedWords&) = delete;
  LearnedWords& operator=(const LearnedWords&) = delete;

  // The coordination of the storage folder; none before the first start
  // and after a reset.
  const std::shared_ptr<LearningCoordination>& coordinator() const { return coordinator_; }
  const std::vector<LearningEntry>& managedEntries() const { return managedEntries_; }
  const std::vector<LearningEntry>& appliedPins() const { return appliedPins_; }
  const std::vector<StagedRelearnChoice>& stagedRelearnChoices() const { return stagedRelearnChoices_; }
  const std::map<std::string, LearningEntry>& pendingRelearnIntents() const { return pendingRelearnIntents_; }
  bool managementPending() const { return managementPending_; }

  void open(std::shared_ptr<LearningCoordination> coordinator);
  // A new personal epoch: the coordination goes, and with it every word
  // waiting to be learned again.
  void close();

  // The managed entries as the coordination's journal has them; none when
  // it cannot be read.
  void readManagedEntries();
  // After the coordination changed a word: its intent is dropped and the
  // journal read again (throwing its errors, the entries then kept).
  void adoptManagedChange(const std::string& reading, const std::string& text);
  // The entries a checkpoint left.
  void adoptManagedEntries(std::vector<LearningEntry> entries);
  bool isPinned(const std::string& reading, const std::string& text) const;
  // Replaces the pins in the bridge with the pinned managed words, or with
  // the pins a checkpoint prepared. A refused pin only leaves the bridge's
  // own order.
  void applyPins();
  void replacePins(const std::vector<LearningEntry>& pins);

  // The entry a relearn of the word records: the managed one, else a new one.
  LearningEntry relearnEntry(const std::string& reading, const std::string& text) const;
  // Queues a relearn intent; a new word is dropped once the queue is full.
  void enqueueRelearn(const LearningEntry& entry);
  // Stages a row for the commit that carries `prefix`, once per prefix and word.
  void stageRelearn(const std::string& prefix, const LearningEntry& row);
  // Drops the staged rows whose prefix the selected prefix no longer carries.
  void dropStagedBeyond(const std::string& selectedPrefix);
  void clearStagedChoices() { stagedRelearnChoices_.clear(); }
  // Queues the staged rows whose prefix the commit carries; drops them all.
  void commitStagedChoices(const std::string& commit);
  // After a checkpoint committed that was sent `sent`: the intents it met
  // are done, unless one was queued again since.
  void settleRelearnIntents(const std::vector<LearningEntry>& sent, const CompletedNativeCheckpoint& completed);
  // Management stays pending while intents wait.
  void noteCheckpointCommitted() { managementPending_ = !pendingRelearnIntents_.empty(); }

 private:
  std::vector<LearningEntry> journalEntries() const;

  EngineBridge& bridge_;
  std::shared_ptr<LearningCoordination> coordinator_;
  std::vector<LearningEntry> managedEntries_;
  std::vector<LearningEntry> appliedPins_;
  std::vector<StagedRelearnChoice> stagedRelearnChoices_;
  std::map<std::string, LearningEntry> pendingRelearnIntents_;
  bool managementPending_ = false;
};

}  // namespace quillix
