// The end of a native checkpoint: its commit and clean-up, the adoption of
// its result by the long-lived coordinator and its publication.
#include <algorithm>

#include "app/coordination/capped_read.h"
#include "app/coordination/learning_lock.h"
#include "app/coordination/learning_sync_failure.h"
#include "app/coordination/local_learning_coordinator.h"
#include "app/coordination/checkpoint/native_plan.h"
#include "kit/learning/input_data_error.h"
#include "kit/learning/archive/learning_archive.h"
#include "kit/learning/checkpoint/rime_learning_format.h"
#include "platform/failure.h"
#include "platform/files/file_error.h"
#include "platform/files/folders.h"

namespace quillix {

namespace fs = std::filesystem;

namespace {

const LearningCapacityProfile& currentProfile() { return LearningCapacityProfiles::expanded10000(); }

// The learning the engine holds beyond the import target, credited to
// `device` as an archive to merge; deleted words get nothing.
Bytes extraCounts(ByteView actualExport, const LearningModel& target, const std::string& device) {
  std::vector<LearningEntry> credited;
  for (const RimeLearnedWord& word : RimeLearningFormat::parseExport(actualExport, currentProfile())) {
    const std::string id = word.id();
    const LearningEntry* held = target.find(id);
    const std::uint64_t frequency = held ? held->frequency() : 0;
    if (word.count <= frequency) continue;
    if (held && held->deleted) continue;
    LearningEntry entry = held ? *held : LearningEntry::fresh(word.reading, word.text);
    const auto present = entry.counts.find(device);
    const std::uint64_t own = present == entry.counts.end() ? 0 : present->second;
    // Stored counts are within the cap, so the sum cannot overflow.
    entry.counts[device] = std::min(own + std::min(word.count - frequency, LearningEntry::maximumCount),
                                    LearningEntry::maximumCount);
    credited.push_back(std::move(entry));
  }
  return LearningArchive(std::move(credited), std::nullopt, currentProfile()).encoded();
}

}  // namespace

CompletedNativeCheckpoint LocalLearningCoordinator::finishPreparedNative(const PreparedNativeCheckpoint& prepared) {
  requireGuard();
  const std::optional<NativePhaseStamp> stamp = nativeCheckpointPhase();
  if (!stamp || stamp->nonce != prepared.nonce || stamp->phase == NativePhase::started) fail(LearningSyncFailure::busy);
  const LoadedNativePlan& loaded = loadNativePlan(prepared.directory);
  const NativePlan& plan = loaded.plan;
  // The completed nonce decides whether the runtime journal is needed at all:
  // a commit still to come replaces it by the plan's.
  const std::optional<RuntimeState> runtime = refreshFromRuntime();

  const bool originalPending = plan.originalPending;
  LearningImportJournal journal = [&] {
    if (completedNativeNonce_ == plan.nonce) return runtime ? LearningImportJournal::restore(runtime->journal) : readJournal();
    if (ObservationFileVersion::read(runtimeURL()) != prepared.runtimeVersion ||
        ObservationFileVersion::read(stateURL()) != prepared.legacyVersion) {
      fail(LearningSyncFailure::busy);
    }
    LearningImportJournal journal = loaded.journal;
    if (!journal.pending()) fail(InputDataError::invalidRecord);
    const LearningImportJournal::Intent intent = *journal.pending();

    const bool keepRecency = prepared.hasPreparedRecency && recent_ &&
                             recent_->model().capacityProfile() == intent.target.capacityProfile() &&
                             !prepared.replay && !originalPending;
    if (!keepRecency) recent_.emplace(plan.recency, currentProfile());
    recencyGroup_ = plan.group;
    recencyMembershipEpoch_ = plan.membershipEpoch;

    const std::optional<Bytes> actual = readCapped(prepared.actualFile, static_cast<std::size_t>(currentProfile().nativeTsvBytes()));
    if (!actual) fail(files::FileError::notFound);
    const Bytes& actualExport = *actual;
    if (stamp->phase == NativePhase::replayDone || originalPending) {
      journal.commitThenUpgradeCapacity(intent.id, actualExport, currentProfile());
      RimeLearningCheckpoint committed = journal.checkpoint();
      committed.mergeRemoteArchive(extraCounts(actualExport, intent.target.model(), device_));
      journal = LearningImportJournal(std::move(committed));
      if (recent_) {
        if (recent_->model().capacityProfile() != currentProfile()) recent_->upgradeCapacity(currentProfile());
        recent_->mergeLegacy(journal.checkpoint().model().exported());
        recent_->forgetPreviousObservation();
        rememberRecencyChain();
      }
    } else {
      journal.commit(intent.id, actualExport);
    }
    return journal;
  }();
  const encoding::Uuid nonce = plan.nonce;
  persist(journal, nonce, std::nullopt, std::nullopt);
  nativePointReached_(NativeCheckpointPoint::commitPersisted);

  // While the runtime file is the one persist wrote, it holds this journal.
  const bool unchanged = ObservationFileVersion::read(runtimeURL()) == runtimeCacheVersion_;
  const LearningImportJournal committed = unchanged ? std::move(journal) : readJournal();
  const ObservationFileVersion runtimeVersion = ObservationFileVersion::read(runtimeURL());
  const ObservationFileVersion legacyVersion = ObservationFileVersion::read(stateURL());
  requireGuard();
  withAuthorityLock(base_, false, [&] {
    requireGuard();
    const std::optional<NativePhaseStamp> current = nativeCheckpointPhase();
    if (!current || current->nonce != nonce) fail(LearningSyncFailure::busy);
    if (ObservationFileVersion::read(runtimeURL()) != runtimeVersion ||
        ObservationFileVersion::read(stateURL()) != legacyVersion) {
      fail(LearningSyncFailure::busy);
    }
    files::removeItem(base_ / NativePhaseStamp::fileName);
    nativePointReached_(NativeCheckpointPoint::phaseRemoved);
    files::removeItem(prepared.directory);
  });
  loadedPlan_.reset();

  std::vector<LearningEntry> entries;
  for (const auto& [key, entry] : committed.checkpoint().model().entries()) entries.push_back(entry);
  return {.owner = shared_from_this(),
          .runtimeVersion = runtimeVersion,
          .legacyVersion = legacyVersion,
          .entries = std::move(entries),
          .relearnIntentsProcessed = prepared.hasPreparedRecency && !originalPending};
}

bool LocalLearningCoordinator::adoptCompletedNative(const CompletedNativeCheckpoint& completed) {
  requireGuard();
  const LocalLearningCoordinator& owner = *completed.owner;
  if (owner.stateURL() != stateURL() || owner.personalEpoch_ != personalEpoch_ ||
      ObservationFileVersion::read(runtimeURL()) != completed.runtimeVersion ||
      ObservationFileVersion::read(stateURL()) != completed.legacyVersion) {
    return false;
  }
  if (&owner == this) return true;
  recent_ = owner.recent_;
  recencyGroup_ = owner.recencyGroup_;
  recencyMembershipEpoch_ = owner.recencyMembershipEpoch_;
  completedNativeNonce_ = owner.completedNativeNonce_;
  runtimeCacheVersion_ = completed.runtimeVersion;
  pendingObservationScore_ = PendingScore{owner.score_.storedScoreSnapshot, owner.score_.cloudScoreActive,
                                          owner.score_.cloudScoreGroup, owner.score_.cloudScoreEpoch};
  return true;
}

}  // namespace quillix
