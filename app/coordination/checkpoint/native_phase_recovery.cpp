// What a checkpoint does with a phase file it cannot recover from: one
// that names no checkpoint of this epoch, or a checkpoint whose plan is
// gone or unusable. Left in place it would refuse every later checkpoint
// and every write of the learning state, and only a personal data reset
// (erasing all learning) would clear it; moved aside, the next checkpoint
// starts fresh from what the engine then holds.
#include "app/coordination/learning_sync_failure.h"
#include "app/coordination/local_learning_coordinator.h"
#include "kit/learning/input_data_error.h"
#include "platform/failure.h"
#include "platform/files/file_error.h"
#include "platform/json/json_error.h"

namespace quillix {

namespace fs = std::filesystem;

namespace {

// Errors that say the recorded checkpoint can never be replayed, as opposed
// to ones that may pass (the guard, a held lock, the file system).
bool unrecoverable(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const Failure<InputDataError>&) {
    return true;
  } catch (const Failure<json::JsonError>&) {
    return true;
  } catch (const Failure<LearningSyncFailure>&) {
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

void LocalLearningCoordinator::setAsideNativePhase(const ObservationFileVersion& read) {
  const fs::path file = base_ / NativePhaseStamp::fileName;
  withAuthorityLock(base_, false, [&] {
    requireGuard();
    if (ObservationFileVersion::read(file) != read) fail(LearningSyncFailure::busy);
    fs::rename(file, base_ / invalidPhaseFileName);
  });
  fail(InputDataError::invalidRecord);
}

std::optional<NativePhaseStamp> LocalLearningCoordinator::recordedNativeCheckpoint() {
  setAsideLinkedStateFiles();
  const fs::path file = base_ / NativePhaseStamp::fileName;
  const ObservationFileVersion version = ObservationFileVersion::read(file);
  std::optional<NativePhaseStamp> stamp;
  std::exception_ptr failure;
  try {
    stamp = nativeCheckpointPhase();
    if (stamp) {
      if (!loadNativePlan(checkpointFolder(base_, stamp->nonce)).journal.pending()) fail(InputDataError::invalidRecord);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) return stamp;
  // A refusal of the guard is busy too, and must move nothing.
  requireGuard();
  if (!unrecoverable(failure)) std::rethrow_exception(failure);
  setAsideNativePhase(version);
  return std::nullopt;
}

}  // namespace quillix
