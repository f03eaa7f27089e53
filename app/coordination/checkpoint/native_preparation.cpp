// The preparation of a native checkpoint: the import target and its plan
// from the engine's export, or the record of an interrupted checkpoint
// rebuilt from its plan.
#include <unordered_map>

#include "app/coordination/learning_sync_failure.h"
#include "app/coordination/local_learning_coordinator.h"
#include "app/coordination/checkpoint/native_plan.h"
#include "kit/learning/input_data_error.h"
#include "kit/learning/checkpoint/rime_learning_format.h"
#include "platform/failure.h"
#include "platform/json/json_error.h"
#include "platform/files/file_io.h"

namespace quillix {

namespace fs = std::filesystem;

namespace {

const LearningCapacityProfile& currentProfile() { return LearningCapacityProfiles::expanded10000(); }

using ExportedCounts = std::unordered_map<std::string, std::uint64_t>;

ExportedCounts exportedCounts(ByteView exported) {
  ExportedCounts counts;
  for (const RimeLearnedWord& word : RimeLearningFormat::parseExport(exported, currentProfile())) {
    counts.emplace(word.id(), word.count);
  }
  return counts;
}

std::uint64_t countOf(const ExportedCounts& counts, const std::string& id) {
  const auto found = counts.find(id);
  return found == counts.end() ? 0 : found->second;
}

// Whether the engine, holding `counts`, already holds the target's model.
bool agrees(const LearningModel& target, const ExportedCounts& counts) {
  for (const auto& [key, entry] : target.entries()) {
    const std::uint64_t count = countOf(counts, entry.id());
    if (entry.deleted ? count != 0 : count != entry.frequency()) return false;
  }
  return true;
}

std::vector<LearningEntry> livePins(const LearningModel& model) {
  std::vector<LearningEntry> pins;
  for (const auto& [key, entry] : model.entries()) {
    if (entry.pinned && !entry.deleted) pins.push_back(entry);
  }
  return pins;
}

// The nonce a folder's name carries; invalidRecord unless the folder is the
// storage folder's canonical checkpoint folder for it.
encoding::Uuid folderNonce(const fs::path& directory, const fs::path& base) {
  std::string name = directory.filename().string();
  constexpr std::string_view prefix = "Checkpoint-";
  for (std::size_t at = name.find(prefix); at != std::string::npos; at = name.find(prefix)) name.erase(at, prefix.size());
  encoding::Uuid nonce;
  try {
    nonce = encoding::Uuid::parse(name);
  } catch (const std::exception&) {
    fail(InputDataError::invalidRecord);
  }
  if (LocalLearningCoordinator::checkpointFolder(base, nonce) != directory) fail(InputDataError::invalidRecord);
  return nonce;
}

struct StateVersions {
  ObservationFileVersion runtime;
  ObservationFileVersion legacy;
};

// The record both roads hand on, with every flag but `requiresImport` false.
PreparedNativeCheckpoint record(std::shared_ptr<LocalLearningCoordinator> owner, const encoding::Uuid& nonce,
                                const fs::path& directory, const StateVersions& versions,
                                const RimeLearningCheckpoint& target, bool requiresImport) {
  PreparedNativeCheckpoint prepared{.nonce = nonce,
                                    .directory = directory,
                                    .runtimeVersion = versions.runtime,
                                    .legacyVersion = versions.legacy,
                                    .owner = std::move(owner),
                                    .importFile = directory / PreparedNativeCheckpoint::importFileName,
                                    .actualFile = directory / PreparedNativeCheckpoint::actualFileName,
                                    .resets = {},
                                    .pins = livePins(target.model()),
                                    .requiresImport = requiresImport};
  // Also on a resumed import the engine may have half taken: a reset only
  // sets a count and the import keeps the larger one, so doing the resets
  // again before the import gives what the first attempt meant.
  if (requiresImport) prepared.resets = target.pendingResets();
  return prepared;
}

}  // namespace

fs::path LocalLearningCoordinator::checkpointFolder(const fs::path& base, const encoding::Uuid& nonce) {
  return base / ("Checkpoint-" + nonce.text());
}

PreparedNativeCheckpoint LocalLearningCoordinator::prepareNativeCheckpoint(const std::optional<Bytes>& exported,
                                                                           const fs::path& directory,
                                                                           bool allowDatedLearning,
                                                                           const std::vector<LearningEntry>& relearnIntents) {
  requireGuard();
  if (const std::optional<NativePhaseStamp> stamp = nativeCheckpointPhase()) return resumeNativeCheckpoint(*stamp, exported);
  if (!exported) fail(InputDataError::invalidRecord);
  const encoding::Uuid nonce = folderNonce(directory, base_);
  const ObservationFileVersion runtimeVersion = ObservationFileVersion::read(runtimeURL());
  const ObservationFileVersion legacyVersion = ObservationFileVersion::read(stateURL());
  LearningImportJournal journal = readJournal();
  const bool originalPending = journal.pending().has_value();
  const ExportedCounts counts = exportedCounts(*exported);

  if (!originalPending) {
    adoptCurrentCapacity(journal);
    consumeSharedRecency(journal.checkpoint());
    applyRelearnIntents(relearnIntents, journal);
    const RimeLearningCheckpoint& base = journal.checkpoint();
    LearningModel remote(currentProfile());
    remote.merge(sharedLearningOr(base.model()));
    if (recent_) remote.merge(recent_->model().cumulativeProjection());
    RimeLearningCheckpoint observed = base;
    observed.observeExport(*exported, device_);
    if (recent_) {
      resumeRecencyChain();
      recent_->observe(base, observed, device_, clock_->wallTime(), clock_->uptime(), boot_, allowDatedLearning,
                       maintenancePermitted_);
      rememberRecencyChain();
    }
    requireGuard();
    journal.prepare(observed, remote.exported(), device_, encoding::Uuid::random());
    if (recent_) recent_->mergeLegacy(journal.pending()->target.model().exported());
  }
  if (!recent_) fail(InputDataError::invalidRecord);
  const RimeLearningCheckpoint& target = journal.pending()->target;
  const bool requiresImport = originalPending || !agrees(target.model(), counts);

  const NativePlan plan{.profile = LearningCapacityReference(currentProfile()),
                        .nonce = nonce,
                        .personalEpoch = personalEpoch_,
                        .runtimeVersion = runtimeVersion,
                        .legacyVersion = legacyVersion,
                        .journal = journal.persistedData(),
                        .recency = recent_->persisted(),
                        .group = recencyGroup_,
                        .membershipEpoch = recencyMembershipEpoch_,
                        .originalPending = originalPending,
                        .requiresImport = requiresImport};
  const Bytes planBytes = plan.encoded();
  const Bytes importBytes = RimeLearningFormat::importTSV(target.model());
  if (planBytes.size() > NativePlan::byteLimit) fail(InputDataError::oversized);
  requireGuard();
  withAuthorityLock(base_, false, [&] {
    requireGuard();
    requireAuthorityWrite(std::nullopt);
    if (ObservationFileVersion::read(runtimeURL()) != runtimeVersion ||
        ObservationFileVersion::read(stateURL()) != legacyVersion) {
      fail(LearningSyncFailure::busy);
    }
    files::writeAtomically(directory / PreparedNativeCheckpoint::importFileName, importBytes);
    nativePointReached_(NativeCheckpointPoint::importWritten);
    files::writeAtomically(directory / NativePlan::fileName, planBytes);
    // The finish reads this very plan back; it is known already.
    loadedPlan_.reset();
    loadedPlan_ = LoadedNativePlan{directory, ObservationFileVersion::read(directory / NativePlan::fileName), plan, journal};
  });

  nativePointReached_(NativeCheckpointPoint::planWritten);

  PreparedNativeCheckpoint prepared =
      record(shared_from_this(), nonce, directory, {runtimeVersion, legacyVersion}, target, requiresImport);
  prepared.hasPreparedRecency = !originalPending;
  return prepared;
}

Bytes LocalLearningCoordinator::sharedLearningOr(const LearningModel& fallback) const {
  // A damaged or oversized snapshot is its publisher's to replace; until
  // then it counts as absent rather than stopping every checkpoint.
  try {
    // The reader has already proved the bytes a valid learning archive.
    if (std::optional<Bytes> bytes = shared_.read()) return std::move(*bytes);
  } catch (const Failure<InputDataError>&) {
  } catch (const Failure<json::JsonError>&) {
  }
  return fallback.exported();
}

PreparedNativeCheckpoint LocalLearningCoordinator::resumeNativeCheckpoint(const NativePhaseStamp& stamp,
                                                                          const std::optional<Bytes>& exported) {
  const fs::path directory = checkpointFolder(base_, stamp.nonce);
  const LoadedNativePlan& loaded = loadNativePlan(directory);
  const NativePlan& plan = loaded.plan;
  const LearningImportJournal& journal = loaded.journal;
  // Only the completed nonce is needed here; the runtime journal is the
  // finish's to read.
  refreshFromRuntime();
  const bool alreadyCommitted = completedNativeNonce_ == stamp.nonce;
  if (!journal.pending()) fail(InputDataError::invalidRecord);
  const bool started = stamp.phase == NativePhase::started;
  if (started && !alreadyCommitted) {
    if (!exported) fail(LearningSyncFailure::exportFailed);
    exportedCounts(*exported);
  }
  const ObservationFileVersion runtimeVersion = ObservationFileVersion::read(runtimeURL());
  const ObservationFileVersion legacyVersion = ObservationFileVersion::read(stateURL());
  if (!alreadyCommitted && (runtimeVersion != plan.runtimeVersion || legacyVersion != plan.legacyVersion)) {
    fail(LearningSyncFailure::busy);
  }
  PreparedNativeCheckpoint prepared = record(shared_from_this(), plan.nonce, directory, {runtimeVersion, legacyVersion},
                                             journal.pending()->target, started && !alreadyCommitted);
  prepared.alreadyDone = !started;
  prepared.alreadyCommitted = alreadyCommitted;
  prepared.replay = stamp.phase != NativePhase::done;
  return prepared;
}

void LocalLearningCoordinator::applyRelearnIntents(const std::vector<LearningEntry>& intents,
                                                   LearningImportJournal& journal) {
  if (journal.pending() || intents.empty()) return;
  const std::optional<AppleCloudLearningRankState> rank = rankState();
  RimeLearningCheckpoint copy = journal.checkpoint();
  for (const LearningEntry& intent : intents) {
    const LearningEntry* stored = copy.model().find(intent.id());
    const bool current = stored ? stored->generation == intent.generation && stored->deleted == intent.deleted
                                : intent.generation == 0 && !intent.deleted;
    if (!current) continue;
    const std::uint64_t known = rank ? rank->projection.generation(intent.reading, intent.text) : 0;
    const bool cloudDeleted = rank && rank->projection.deleted().contains(intent.id());
    copy.relearnForgotten(intent.reading, intent.text, device_, known, cloudDeleted);
  }
  journal = LearningImportJournal(std::move(copy));
}

}  // namespace quillix
