#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/coordination/learning_coordination.h"
#include "app/coordination/recency/apple_recency_bridge.h"
#include "app/coordination/cloud/apple_cloud_producer_snapshot.h"
#include "app/coordination/cloud_rank_state.h"
#include "app/coordination/refresh/learning_refresh_request.h"
#include "app/coordination/checkpoint/native_checkpoint.h"
#include "app/coordination/checkpoint/native_phase.h"
#include "app/coordination/checkpoint/native_pipeline.h"
#include "app/coordination/checkpoint/native_plan.h"
#include "app/coordination/observation_file_version.h"
#include "app/coordination/producer_snapshots.h"
#include "app/coordination/recency/recency_coordinator.h"
#include "app/coordination/recency/score_snapshot_state.h"
#include "app/coordination/runtime_state.h"
#include "kit/learning/checkpoint/learning_import_journal.h"
#include "kit/learning/publication/shared_learning_snapshot.h"
#include "kit/learning/publication/snapshot_publisher.h"
#include "platform/clock/clock.h"
#include "platform/defaults/defaults.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/encoding/uuid.h"

namespace quillix {

// What cloud learning lends learning coordination: the rank state file of
// the shared directory, and this device's producer snapshot.
struct CloudLearningServices {
  std::shared_ptr<const CloudRankStates> rankStates = std::make_shared<FileCloudRankStates>();
  std::shared_ptr<const ProducerSnapshots> producerSnapshots = std::make_shared<AppleProducerSnapshots>();
};

// Learning coordination: the owner of the learning files of one storage
// folder. It keeps the committed import journal and the recency state in the
// runtime file, migrates the legacy file, lets one writer at a time change
// them across processes through the authority lock and the version checks,
// reads and writes the phase of a native checkpoint, and caches the scores
// that candidate ranking reads. No lock of its own: one thread at a time.
class LocalLearningCoordinator : public LearningCoordination,
                                 public std::enable_shared_from_this<LocalLearningCoordinator> {
 public:
  // The lock file in a storage folder that every writer of learning state
  // holds, in this and every other process.
  static constexpr std::string_view authorityLockName = "learning-authority-v2.lock";
  static constexpr std::string_view replicaFileName = "local-replica-id.txt";
  static constexpr std::string_view legacyFileName = "learning-checkpoint-v1.json";
  static constexpr std::size_t legacyByteLimit = 8'388'608;
  static constexpr std::string_view hiddenMaintenanceFileName = "hidden-native-maintenance-v1.txt";
  // Where a phase file that cannot be recovered from is moved.
  static constexpr std::string_view invalidPhaseFileName = "learning-native-phase-v2.invalid.txt";
  // Where a damaged runtime file and a damaged replica id are moved.
  static constexpr std::string_view invalidRuntimeFileName = "learning-runtime-v2.invalid.json";
  static constexpr std::string_view invalidReplicaFileName = "local-replica-id.invalid.txt";

  // A score state that a finished background checkpoint hands over.
  struct PendingScore {
    RecencyCoordinator::Snapshot snapshot;
    bool active = false;
    std::optional<encoding::Uuid> group;
    std::optional<std::uint64_t> epoch;
  };

  // The folder shared between the system's processes (storage folder +
  // "Shared"). Touches no file.
  static std::optional<std::filesystem::path> sharedDirectory();

  // Runs `body` under the exclusive authority lock of `base`, making `base`
  // (0700) first. With `wait` the call waits for another holder, otherwise it
  // fails at once. Throws Failure<FileError> when `base` cannot be made,
  // Failure<SnapshotStoreError>(busy) when the lock file cannot be opened or
  // the lock is refused, and whatever `body` throws; the lock is released and
  // the file closed on every path.
  static void withAuthorityLock(const std::filesystem::path& base, bool wait, const std::function<void()>& body);

  // Makes `base` (0700) and reads or creates its replica id; a replica file
  // that does not hold exactly a UUID is set aside and a new id made. Throws
  // Failure<FileError> when the folder or the file cannot be read or written,
  // Failure<SnapshotStoreError>(busy) when setting one aside meets a held lock.
  LocalLearningCoordinator(std::filesystem::path base, std::optional<defaults::Defaults> rankingPreferences,
                           const Clock& clock = Clock::system(), CloudLearningServices cloudLearning = {});

  // A twin for one background checkpoint: the same files and identity, its
  // own copy of the caches, no pending score state; reads nothing.
  static std::shared_ptr<LocalLearningCoordinator> twin(const LocalLearningCoordinator& observationSource);
  std::shared_ptr<LearningCoordination> backgroundTwin() const override { return twin(*this); }

  const std::string& personalEpoch() const { return personalEpoch_; }
  const std::string& device() const { return device_; }
  const std::string& boot() const { return boot_; }
  const std::filesystem::path& base() const { return base_; }
  std::filesystem::path stateURL() const { return base_ / legacyFileName; }
  std::filesystem::path runtimeURL() const;
  const std::optional<RecencyCoordinator>& recent() const { return recent_; }
  const std::optional<encoding::Uuid>& recencyGroup() const { return recencyGroup_; }
  const std::optional<std::uint64_t>& recencyMembershipEpoch() const { return recencyMembershipEpoch_; }
  const std::optional<encoding::Uuid>& completedNativeNonce() const { return completedNativeNonce_; }
  const ScoreSnapshotState& scoreState() const { return score_; }
  const CloudLearningServices& cloudLearning() const { return cloudLearning_; }
  const std::optional<PendingScore>& pendingObservationScore() const { return pendingObservationScore_; }
  void setPendingObservationScore(std::optional<PendingScore> pending) { pendingObservationScore_ = std::move(pending); }
  // Asked before learning work and again under the lock.
  void setMaintenancePermitted(std::function<bool()> permitted) override {
    maintenancePermitted_ = std::move(permitted);
  }

  // The score snapshot candidate ranking reads.
  RecencyCoordinator::Snapshot scoreSnapshot() const override { return score_.scoreSnapshot(); }
  // The eight files learning refresh fingerprints, in order.
  std::vector<LearningRefreshSource> learningRefreshSources() const override;

  // The committed journal, (re)loading the recency cache when the runtime
  // file changed; migrates the legacy file in memory when there is no
  // runtime file. Throws Failure<LearningSyncFailure>(busy) for a failed
  // guard or another personal epoch in the file, Failure<InputDataError>.
  LearningImportJournal readJournal() override;
  // Moves the journal and the recency state to "expanded-10000"; busy with
  // an import pending; both unchanged on failure.
  void adoptCurrentCapacity(LearningImportJournal& journal);
  // busy while a native checkpoint is recorded, unless it is the finished
  // checkpoint `completingNative` names.
  void requireAuthorityWrite(const std::optional<encoding::Uuid>& completingNative) const;
  // Writes the runtime file (and the legacy mirror without a pending import)
  // under the authority lock, failing with busy when either file is no
  // longer the expected version; then recomputes the score snapshot. On a
  // failure `recent` is dropped and the stored snapshot emptied.
  void persist(const LearningImportJournal& journal, const std::optional<encoding::Uuid>& completingNative,
               const std::optional<ObservationFileVersion>& expectedRuntime,
               const std::optional<ObservationFileVersion>& expectedLegacy);
  // Replaces `file` with `data` unless it already holds exactly those bytes.
  static void persistIfChanged(ByteView data, const std::filesystem::path& file);

  // The recorded native checkpoint, nothing when none is. Throws busy for a
  // failed guard or a malformed file, oversized above 128 bytes.
  std::optional<NativePhaseStamp> nativeCheckpointPhase() const;
  void writeNativePhase(const encoding::Uuid& nonce, NativePhase phase) const;

  // The cloud ranking's group and epoch, else the recency group's.
  std::optional<encoding::Uuid> rankingGroup() const;
  std::optional<std::uint64_t> rankingEpoch() const;

  // Word management outside a checkpoint, persisted at once.
  void forget(std::string_view reading, std::string_view text, std::uint64_t knownCloudGeneration) override;
  // true pins, false unpins, nothing resets the frequency.
  void manage(std::string_view reading, std::string_view text, std::optional<bool> pinned) override;
  // What the cloud ranking knows of the word's generation; 0 without one.
  std::uint64_t knownCloudGenerationFor(std::string_view reading, std::string_view text) const;
  // Takes over the score state a background checkpoint left. Memory only.
  void beginComposition() override;
  void forgetPreviousRecencyObservation() override;
  // Takes in the Shared recency state before a checkpoint is prepared.
  void consumeSharedRecency(const RimeLearningCheckpoint& checkpoint);
  // Removes the hidden maintenance marker.
  void completeHiddenNativeMaintenance() const override;

  // The native checkpoint. The coordinator must be held by a shared_ptr:
  // its records name it as their owner.
  // The folder of one checkpoint: "Checkpoint-" and the upper-case nonce.
  static std::filesystem::path checkpointFolder(const std::filesystem::path& base, const encoding::Uuid& nonce);
  // The plan in `directory`: oversized when missing or above the cap, busy
  // unless it is of this format, profile, personal epoch and folder.
  NativePlan readNativePlan(const std::filesystem::path& directory) const;
  // Without a phase file: the import target of the engine's `exported`
  // dictionary, its import file and plan written into `directory`. With
  // one: the record of the checkpoint it names, from its own folder;
  // nothing written.
  PreparedNativeCheckpoint prepareNativeCheckpoint(const std::optional<Bytes>& exported,
                                                   const std::filesystem::path& directory, bool allowDatedLearning,
                                                   const std::vector<LearningEntry>& relearnIntents);
  // Phase "S", right before the engine changes its dictionary.
  void beginPreparedNative(const PreparedNativeCheckpoint& prepared);
  // Phase "D", or "R" for a replay, right after the engine's export.
  void completePreparedNative(const PreparedNativeCheckpoint& prepared);
  // Removes the folder of a checkpoint that the phase file does not name.
  void discardPreparedNative(const PreparedNativeCheckpoint& prepared);
  // Commits what the engine took, persists it as completed, then removes
  // the phase file and the folder.
  CompletedNativeCheckpoint finishPreparedNative(const PreparedNativeCheckpoint& prepared);
  // Takes over the state of the coordinator that ran the checkpoint while
  // the state files are still the ones it left; false changes nothing.
  bool adoptCompletedNative(const CompletedNativeCheckpoint& completed) override;
  // Publishes the committed learning for the other processes; nothing
  // without a publisher.
  void publishCompletedNative(const CompletedNativeCheckpoint& completed,
                              const std::optional<SnapshotPublisher>& by) override;
  // Runs one native checkpoint: file work on `queue`, the callbacks on the
  // main queue. Reports only through `callbacks.completion`.
  void synchronizeNativeCheckpoint(dispatch::DispatchQueue& queue, bool allowDatedLearning,
                                   std::vector<LearningEntry> relearnIntents, NativeCheckpointCallbacks callbacks) override;
  // The phase file's stamp when it names a checkpoint that can be replayed;
  // one that cannot is moved aside (under the lock, only while it is the
  // version read) and the call fails with invalidRecord.
  std::optional<NativePhaseStamp> recordedNativeCheckpoint();
  // Removes every checkpoint folder of `base` but the one `recorded` names
  // and those a running checkpoint holds locked; never fails.
  void removeAbandonedCheckpointFolders(const std::optional<NativePhaseStamp>& recorded) const;
  // busy unless maintenance may go on in this personal epoch.
  void requireMaintenanceGuard() const { requireGuard(); }
  // The step times of the last native checkpoint this coordinator ran, set
  // by the pipeline before its completion; all zero before the first.
  const NativeCheckpointMetrics& lastCheckpointMetrics() const { return lastCheckpointMetrics_; }
  void recordCheckpointMetrics(const NativeCheckpointMetrics& metrics) { lastCheckpointMetrics_ = metrics; }
  const Clock& clock() const { return *clock_; }
  // Told each point a checkpoint of this coordinator passes, so that a test
  // can end the process there.
  void setNativePointObserver(std::function<void(NativeCheckpointPoint)> observer) {
    nativePointReached_ = std::move(observer);
  }

 private:
  LocalLearningCoordinator(const LocalLearningCoordinator&) = default;

  // busy unless the work may go on in this personal epoch.
  void requireGuard() const;
  // Drops the recency clock and the stored snapshot.
  void dropClock();
  // Keeps the recency chain for this learning's next coordinator in the
  // process, or takes up the one an earlier coordinator left.
  std::string recencyLearning() const;
  void rememberRecencyChain() const;
  void resumeRecencyChain();
  // Reads the versions and the journal, changes a copy of its checkpoint,
  // folds the change into recency and persists it against those versions.
  void changeWord(const std::function<void(RimeLearningCheckpoint&)>& change);
  void writeUnderLock(const LearningImportJournal& journal, const std::optional<encoding::Uuid>& completingNative,
                      const std::optional<ObservationFileVersion>& expectedRuntime,
                      const std::optional<ObservationFileVersion>& expectedLegacy);
  void refreshScores(const LearningImportJournal& journal);
  // The runtime file's state, its completed nonce and recency taken into
  // the caches as readJournal does, its journal left encoded; nothing
  // without the file.
  std::optional<RuntimeState> refreshFromRuntime();
  // Sets aside, under the authority lock, a symbolic link standing where the
  // runtime file, the legacy mirror or the phase file belongs: never read
  // through, it would otherwise refuse every later checkpoint and change.
  void setAsideLinkedStateFiles() const;
  // The journal of the runtime file, nothing without one. A damaged file is
  // set aside (under the lock, only while it is the version read), so that
  // readJournal falls back on the legacy mirror.
  std::optional<LearningImportJournal> runtimeJournal();
  // busy unless `plan`, read from `directory`, is of this format, profile,
  // personal epoch and folder.
  void requireUsablePlan(const NativePlan& plan, const std::filesystem::path& directory) const;
  // The plan of `directory`, checked as readNativePlan does, with its
  // journal restored. Kept while the plan file keeps its version: the
  // pipeline's check, the resumption and the finish each need it.
  const LoadedNativePlan& loadNativePlan(const std::filesystem::path& directory);
  std::optional<AppleCloudLearningRankState> rankState() const;
  std::optional<encoding::Uuid> deviceUuid() const;
  [[noreturn]] void setAsideNativePhase(const ObservationFileVersion& read);
  PreparedNativeCheckpoint resumeNativeCheckpoint(const NativePhaseStamp& stamp, const std::optional<Bytes>& exported);
  // Revives forgotten words the user chose again, unless they changed since.
  void applyRelearnIntents(const std::vector<LearningEntry>& intents, LearningImportJournal& journal);
  // The shared learning snapshot, or `fallback`'s export when there is none
  // usable.
  Bytes sharedLearningOr(const LearningModel& fallback) const;

  std::string personalEpoch_;
  std::function<bool()> maintenancePermitted_ = [] { return true; };
  std::function<void(NativeCheckpointPoint)> nativePointReached_ = [](NativeCheckpointPoint) {};
  std::filesystem::path base_;
  std::string device_;
  SharedLearningSnapshot shared_;
  AppleRecencyBridge recencyBridge_;
  std::filesystem::path refreshSharedDirectory_;
  const Clock* clock_;
  CloudLearningServices cloudLearning_;
  std::optional<encoding::Uuid> completedNativeNonce_;
  std::optional<ObservationFileVersion> runtimeCacheVersion_;
  std::optional<RecencyCoordinator> recent_;
  std::optional<LoadedNativePlan> loadedPlan_;
  // Ranking preferences, cloud fields and the stored snapshot.
  ScoreSnapshotState score_;
  std::optional<PendingScore> pendingObservationScore_;
  NativeCheckpointMetrics lastCheckpointMetrics_;
  std::string boot_;
  std::optional<encoding::Uuid> recencyGroup_;
  std::optional<std::uint64_t> recencyMembershipEpoch_;
};

}  // namespace quillix
