#pragma once

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/coordination/checkpoint/native_pipeline.h"
#include "app/coordination/learning_checkpoint_gate.h"
#include "app/coordination/refresh/learning_refresh_preparation.h"
#include "app/coordination/refresh/learning_refresh_request.h"
#include "app/engine/cycle/composition_state.h"
#include "app/engine/engine_bridge.h"
#include "app/engine/learning/learned_words.h"
#include "app/engine/learning/while_alive.h"
#include "kit/learning/model/learning_entry.h"
#include "kit/learning/publication/snapshot_publisher.h"
#include "platform/clock/clock.h"
#include "platform/dispatch/serial_queue.h"
#include "platform/encoding/uuid.h"

namespace quillix {

// Owns the learning checkpoint gate, the learning refresh identity and the
// one native checkpoint run at a time, so that whether learning changed
// since a clean checkpoint is decided where runs start and end.
class NativeCheckpointRunner {
 public:
  struct PendingMetadata {
    std::vector<LearningEntry> entries;
    std::string epoch;
  };
  // Whether the checkpoint committed with nothing pending and nothing
  // changed by others, or why it failed.
  using SyncResult = std::variant<bool, std::exception_ptr>;
  struct Sync {
    std::optional<SnapshotPublisher> publish;
    LearningRefreshPreparation preparation;
    std::function<bool()> mayCommit = [] { return true; };
    std::function<bool()> maintenancePermitted = [] { return true; };
    // Asked right before each native step, which it may refuse; the end is
    // told once after each step it allowed.
    std::function<bool()> nativeWillBegin = [] { return true; };
    std::function<void()> nativeDidEnd = [] {};
    std::function<void(SyncResult)> completion;
  };

  // What a run needs of the engine whose session it closes around each
  // export and import (the bridge exports and imports only while no session
  // is open).
  struct Host {
    // A working session under the process's current start.
    std::function<bool()> usable;
    // No input in the bridge and no preedit.
    std::function<bool()> nothingComposed;
    // The personal epoch the storage folder has now.
    std::function<std::string()> currentEpoch;
    std::function<void()> releasePredictionProbe;
    std::function<void()> closeSession;
    // Opens a session again, with the engine's modes when it is usable.
    std::function<void()> reopenSession;
  };

  // Everything given is the engine's and outlives this. Preparations and
  // the ends of runs run on `queue` and come back through `postToMain`;
  // `isolatedStorage` keeps the sharing settings out of the context.
  NativeCheckpointRunner(const CompositionState& composition, EngineBridge& bridge, LearnedWords& words,
                         const Clock& clock, const std::optional<std::filesystem::path>& isolatedStorage,
                         dispatch::SerialQueue& queue, std::function<void(std::function<void()>)> postToMain,
                         Host host);
  NativeCheckpointRunner(const NativeCheckpointRunner&) = delete;
  NativeCheckpointRunner& operator=(const NativeCheckpointRunner&) = delete;

  const LearningCheckpointGate& gate() const { return gate_; }
  // Learning may have changed.
  void markChanged() { gate_.mark(); }
  const encoding::Uuid& owner() const { return owner_; }
  bool runInProgress() const { return runID_.has_value(); }
  const std::optional<LearningRefreshPreparation>& lastCompletedPreparation() const { return lastCompleted_; }
  const std::optional<PendingMetadata>& pendingMetadata() const { return pendingMetadata_; }

  // A refresh asks whether the learning files changed since the last clean
  // checkpoint, in a context of the epoch, the publisher, the modes, the
  // day and the sharing settings.
  std::string context(const std::optional<SnapshotPublisher>& publish) const;
  bool identityIsCurrent(const LearningRefreshPreparation& preparation,
                         const std::optional<SnapshotPublisher>& publish) const;
  // The completion runs later on the main queue, while the engine lives.
  void prepare(const std::optional<SnapshotPublisher>& publish, std::function<bool()> maintenancePermitted,
               std::function<void(LearningRefreshPreparation)> completion, const WhileAlive& whileAlive);
  // A refused start completes with busy before returning.
  void synchronize(Sync sync, const WhileAlive& whileAlive);
  // The entries of the last run become the managed words at an idle moment;
  // they go once the epoch moved on.
  void adoptPendingMetadataIfIdle();
  // A word management change overtook them.
  void dropPendingMetadata() { pendingMetadata_.reset(); }

 private:
  struct Run;

  LearningRefreshRequest request(const std::optional<SnapshotPublisher>& publish) const;
  // The validation generation, the expiry and the file stamps still hold.
  bool stillValid(const LearningRefreshPreparation& preparation) const;
  bool idle() const;
  bool isCurrent(const Run& run) const;
  // Closes the session for a native step after the checks; false: refused.
  bool beginStep(Run& run);
  void exportNative(Run& run, const std::filesystem::path& file);
  void applyNative(Run& run, const PreparedNativeCheckpoint& prepared, const std::function<void()>& begin,
                   const std::function<void()>& complete);
  void restoreSession(Run& run);
  void completeRun(const std::shared_ptr<Run>& run, NativeCheckpointResult result);
  void finishRun(const std::shared_ptr<Run>& run, bool committed, const LearningRefreshRequest& fresh,
                 const LearningRefreshPreparation& after, std::exception_ptr error);
  void failRun(const std::shared_ptr<Run>& run, std::exception_ptr error);

  const CompositionState& composition_;
  EngineBridge& bridge_;
  LearnedWords& words_;
  const Clock& clock_;
  const std::optional<std::filesystem::path>& isolatedStorage_;
  dispatch::SerialQueue& queue_;
  std::function<void(std::function<void()>)> postToMain_;
  Host host_;

  LearningCheckpointGate gate_;
  encoding::Uuid owner_ = encoding::Uuid::random();
  std::optional<encoding::Uuid> runID_;
  std::optional<LearningRefreshPreparation> lastCompleted_;
  std::optional<PendingMetadata> pendingMetadata_;
};

}  // namespace quillix
