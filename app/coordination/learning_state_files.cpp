// The coordinator's state files: reading the journal, persisting it under
// the authority lock and the phase file of a native checkpoint.
#include <algorithm>
#include <array>
#include <optional>
#include <system_error>

#include "app/coordination/capped_read.h"
#include "app/coordination/learning_lock.h"
#include "app/coordination/learning_sync_failure.h"
#include "app/coordination/local_learning_coordinator.h"
#include "app/coordination/runtime_state.h"
#include "kit/learning/damaged_state.h"
#include "kit/learning/input_data_error.h"
#include "kit/learning/publication/snapshot_store_error.h"
#include "platform/failure.h"
#include "platform/files/file_error.h"
#include "platform/files/file_io.h"
#include "platform/files/file_lock.h"
#include "platform/files/file_version.h"
#include "platform/files/folders.h"
#include "platform/files/link_aside.h"
#include "platform/text/utf8.h"

namespace quillix {

namespace fs = std::filesystem;

namespace {

const LearningCapacityProfile& currentProfile() { return LearningCapacityProfiles::expanded10000(); }

}  // namespace

std::optional<RuntimeState> LocalLearningCoordinator::refreshFromRuntime() {
  requireGuard();
  const std::optional<Bytes> bytes = readCapped(runtimeURL(), RuntimeState::byteLimit);
  if (!bytes) return std::nullopt;
  RuntimeState state = RuntimeState::decode(*bytes);
  if (state.personalEpoch && *state.personalEpoch != personalEpoch_) fail(LearningSyncFailure::busy);
  const ObservationFileVersion version = ObservationFileVersion::read(runtimeURL());
  completedNativeNonce_ = state.completedNativeNonce;
  if (!recent_ || runtimeCacheVersion_ != version) {
    recent_.emplace(state.recency, currentProfile());
    recencyGroup_ = state.group;
    recencyMembershipEpoch_ = state.membershipEpoch;
    runtimeCacheVersion_ = version;
  }
  return state;
}

void LocalLearningCoordinator::setAsideLinkedStateFiles() const {
  const std::array<fs::path, 3> stateFiles{runtimeURL(), stateURL(), base_ / NativePhaseStamp::fileName};
  const auto isLink = [](const fs::path& file) {
    std::error_code error;
    return fs::is_symlink(fs::symlink_status(file, error));
  };
  if (std::none_of(stateFiles.begin(), stateFiles.end(), isLink)) return;
  withAuthorityLock(base_, false, [&] {
    requireGuard();
    for (const fs::path& file : stateFiles) files::setAsideLink(file);
  });
}

std::optional<LearningImportJournal> LocalLearningCoordinator::runtimeJournal() {
  const ObservationFileVersion read = ObservationFileVersion::read(runtimeURL());
  try {
    if (const std::optional<RuntimeState> state = refreshFromRuntime()) return LearningImportJournal::restore(state->journal);
    return std::nullopt;
  } catch (...) {
    if (!isDamagedState(std::current_exception())) throw;
  }
  // The legacy mirror, or failing that the engine's own learning at the
  // next checkpoint, holds what the damaged file did.
  withAuthorityLock(base_, false, [&] {
    requireGuard();
    if (ObservationFileVersion::read(runtimeURL()) != read) fail(LearningSyncFailure::busy);
    setAsideDamagedState(runtimeURL(), base_ / invalidRuntimeFileName);
  });
  recent_.reset();
  runtimeCacheVersion_.reset();
  return std::nullopt;
}

LearningImportJournal LocalLearningCoordinator::readJournal() {
  setAsideLinkedStateFiles();
  if (std::optional<LearningImportJournal> journal = runtimeJournal()) return std::move(*journal);
  std::optional<Bytes> legacy = readCapped(stateURL(), legacyByteLimit);
  const RimeLearningCheckpoint checkpoint =
      legacy ? RimeLearningCheckpoint::restore(*legacy) : RimeLearningCheckpoint(currentProfile());
  if (!recent_) {
    RecencyCoordinator seeded(std::nullopt, checkpoint.capacityProfile());
    seeded.mergeLegacy(checkpoint.model().exported());
    recent_ = std::move(seeded);
  }
  return LearningImportJournal(checkpoint);
}

void LocalLearningCoordinator::adoptCurrentCapacity(LearningImportJournal& journal) {
  if (journal.pending()) fail(LearningSyncFailure::busy);
  LearningImportJournal upgraded = journal;
  if (upgraded.checkpoint().capacityProfile() != currentProfile()) upgraded.upgradeCapacity(currentProfile());
  if (!recent_) fail(InputDataError::invalidRecord);
  RecencyCoordinator recency = *recent_;
  if (recency.model().capacityProfile() != currentProfile()) recency.upgradeCapacity(currentProfile());
  journal = std::move(upgraded);
  recent_ = std::move(recency);
}

void LocalLearningCoordinator::requireAuthorityWrite(const std::optional<encoding::Uuid>& completingNative) const {
  const std::optional<NativePhaseStamp> stamp = nativeCheckpointPhase();
  if (!stamp) return;
  if (!completingNative || *completingNative != stamp->nonce || stamp->phase == NativePhase::started) {
    fail(LearningSyncFailure::busy);
  }
}

void LocalLearningCoordinator::persistIfChanged(ByteView data, const fs::path& file) {
  try {
    const files::FileVersion version = files::versionOf(file);
    if (version.exists && version.regularFile && version.size == data.size()) {
      const Bytes held = files::read(file, data.size());
      if (std::equal(held.begin(), held.end(), data.begin(), data.end())) return;
    }
  } catch (const Failure<files::FileError>&) {
    // Whatever stops the comparison, the write settles it.
  }
  files::writeAtomically(file, data);
}

void LocalLearningCoordinator::persist(const LearningImportJournal& journal,
                                       const std::optional<encoding::Uuid>& completingNative,
                                       const std::optional<ObservationFileVersion>& expectedRuntime,
                                       const std::optional<ObservationFileVersion>& expectedLegacy) {
  try {
    writeUnderLock(journal, completingNative, expectedRuntime, expectedLegacy);
  } catch (...) {
    recent_.reset();
    score_.storedScoreSnapshot = RecencyCoordinator::Snapshot::empty();
    throw;
  }
  refreshScores(journal);
}

void LocalLearningCoordinator::writeUnderLock(const LearningImportJournal& journal,
                                              const std::optional<encoding::Uuid>& completingNative,
                                              const std::optional<ObservationFileVersion>& expectedRuntime,
                                              const std::optional<ObservationFileVersion>& expectedLegacy) {
  requireGuard();
  requireAuthorityWrite(completingNative);
  if (!recent_) fail(InputDataError::invalidRecord);
  RuntimeState state;
  state.journal = journal.persistedData();
  state.recency = recent_->persisted();
  state.group = recencyGroup_;
  state.membershipEpoch = recencyMembershipEpoch_;
  state.completedNativeNonce = completingNative ? completingNative : completedNativeNonce_;
  state.personalEpoch = personalEpoch_;
  const Bytes runtime = state.encoded();
  std::optional<Bytes> legacy;
  // Streamed, byte for byte the written JSON tree, without building it.
  if (!journal.pending()) legacy = journal.checkpoint().persistedData();

  files::createPrivateFolder(base_);
  const files::FileLock lock = takeLearningLock(base_ / authorityLockName);
  requireGuard();
  requireAuthorityWrite(completingNative);
  if (expectedRuntime && ObservationFileVersion::read(runtimeURL()) != *expectedRuntime) fail(LearningSyncFailure::busy);
  if (expectedLegacy && ObservationFileVersion::read(stateURL()) != *expectedLegacy) fail(LearningSyncFailure::busy);
  persistIfChanged(runtime, runtimeURL());
  if (legacy) persistIfChanged(*legacy, stateURL());
  if (completingNative) completedNativeNonce_ = completingNative;
  runtimeCacheVersion_ = ObservationFileVersion::read(runtimeURL());
}

void LocalLearningCoordinator::refreshScores(const LearningImportJournal& journal) {
  pendingObservationScore_.reset();
  score_.cloudScoreActive = false;
  score_.storedScoreSnapshot = recent_->snapshot(clock_->wallTime(), clock_->uptime(), boot_);
  if (std::optional<AppleCloudLearningRankState> rank = rankState()) {
    score_.cloudScoreActive = true;
    score_.cloudScoreGroup = rank->group;
    score_.cloudScoreEpoch = rank->membershipEpoch;
    score_.storedScoreSnapshot = cloudLearning_.rankStates->snapshot(*rank, encoding::Uuid::parse(device_),
                                                            journal.checkpoint().model().entries(), clock_->uptime());
  }
}

std::optional<NativePhaseStamp> LocalLearningCoordinator::nativeCheckpointPhase() const {
  requireGuard();
  const fs::path file = base_ / NativePhaseStamp::fileName;
  const ObservationFileVersion version = ObservationFileVersion::read(file);
  if (!version.exists) return std::nullopt;
  if (version.size > NativePhaseStamp::byteLimit) fail(InputDataError::oversized);
  Bytes bytes;
  try {
    bytes = files::read(file, NativePhaseStamp::byteLimit);
  } catch (const Failure<files::FileError>& failure) {
    if (failure.error() == files::FileError::notFound) return std::nullopt;
    if (failure.error() == files::FileError::oversized) fail(InputDataError::invalidRecord);
    throw;
  }
  const std::string text(bytes.begin(), bytes.end());
  if (!text::isValidUtf8(text)) fail(InputDataError::invalidRecord);
  return NativePhaseStamp::parse(text, personalEpoch_);
}

void LocalLearningCoordinator::writeNativePhase(const encoding::Uuid& nonce, NativePhase phase) const {
  requireGuard();
  const std::string text = NativePhaseStamp{nonce, phase}.text(personalEpoch_);
  if (text.size() > NativePhaseStamp::byteLimit) fail(InputDataError::oversized);
  files::writeAtomically(base_ / NativePhaseStamp::fileName, bytesOf(text));
}

}  // namespace quillix
