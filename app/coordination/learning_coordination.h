#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "app/coordination/checkpoint/native_checkpoint.h"
#include "app/coordination/checkpoint/native_pipeline.h"
#include "app/coordination/recency/recency_coordinator.h"
#include "app/coordination/refresh/learning_refresh_request.h"
#include "kit/learning/checkpoint/learning_import_journal.h"
#include "kit/learning/model/learning_entry.h"
#include "kit/learning/publication/snapshot_publisher.h"
#include "platform/defaults/defaults.h"
#include "platform/dispatch/dispatch_queue.h"

namespace quillix {

// What the engine asks of the learning coordination of its storage folder.
class LearningCoordination {
 public:
  virtual ~LearningCoordination() = default;

  // A new composition begins outside privacy mode.
  virtual void beginComposition() = 0;
  // The import journal; throws when it cannot be read.
  virtual LearningImportJournal readJournal() = 0;
  // Makes the recency order forget its previous observation (day, uptime and
  // boot), so the next one starts afresh; nothing without a recency order.
  virtual void forgetPreviousRecencyObservation() = 0;
  // The recency scores that candidate ranking reads.
  virtual RecencyCoordinator::Snapshot scoreSnapshot() const = 0;

  // Word management, persisted at once: true pins, false unpins, nothing
  // resets the learned frequency; forgetting leaves a tombstone.
  virtual void manage(std::string_view reading, std::string_view text, std::optional<bool> pinned) = 0;
  virtual void forget(std::string_view reading, std::string_view text, std::uint64_t knownCloudGeneration) = 0;

  // The learning files a refresh fingerprints.
  virtual std::vector<LearningRefreshSource> learningRefreshSources() const = 0;
  // A coordinator of the same files and identity for one background
  // checkpoint, with its own caches.
  virtual std::shared_ptr<LearningCoordination> backgroundTwin() const = 0;
  // Asked by every step of a checkpoint.
  virtual void setMaintenancePermitted(std::function<bool()> permitted) = 0;
  // One native checkpoint: file work on `queue`, the callbacks on the main
  // queue; reports only through the completion.
  virtual void synchronizeNativeCheckpoint(dispatch::DispatchQueue& queue, bool allowDatedLearning,
                                           std::vector<LearningEntry> relearnIntents,
                                           NativeCheckpointCallbacks callbacks) = 0;
  // Takes over the state a finished checkpoint left; false when the state
  // files changed meanwhile.
  virtual bool adoptCompletedNative(const CompletedNativeCheckpoint& completed) = 0;
  // Publishes a committed checkpoint's learning; nothing without a publisher.
  virtual void publishCompletedNative(const CompletedNativeCheckpoint& completed,
                                      const std::optional<SnapshotPublisher>& by) = 0;
  // Removes the marker of pending hidden maintenance.
  virtual void completeHiddenNativeMaintenance() const = 0;
};

// Opens the learning coordination of a storage folder, with the shared app
// group's defaults as its ranking preferences; its error stops the engine's
// start.
using LearningCoordinationFactory = std::function<std::shared_ptr<LearningCoordination>(
    const std::filesystem::path& storageFolder, std::optional<defaults::Defaults> rankingPreferences)>;

}  // namespace quillix
