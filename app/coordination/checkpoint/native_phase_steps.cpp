// The steps that move a native checkpoint's phase file around the engine's
// import, and the discard of a checkpoint that never got that far.
#include "app/coordination/learning_sync_failure.h"
#include "app/coordination/local_learning_coordinator.h"
#include "platform/failure.h"

namespace quillix {

void LocalLearningCoordinator::beginPreparedNative(const PreparedNativeCheckpoint& prepared) {
  requireGuard();
  if (ObservationFileVersion::read(runtimeURL()) != prepared.runtimeVersion ||
      ObservationFileVersion::read(stateURL()) != prepared.legacyVersion) {
    fail(LearningSyncFailure::busy);
  }
  if (const std::optional<NativePhaseStamp> stamp = nativeCheckpointPhase()) {
    if (stamp->nonce != prepared.nonce || stamp->phase != NativePhase::started) fail(LearningSyncFailure::busy);
  }
  writeNativePhase(prepared.nonce, NativePhase::started);
}

void LocalLearningCoordinator::completePreparedNative(const PreparedNativeCheckpoint& prepared) {
  const std::optional<NativePhaseStamp> stamp = nativeCheckpointPhase();
  if (!stamp || stamp->nonce != prepared.nonce || stamp->phase != NativePhase::started) fail(LearningSyncFailure::busy);
  writeNativePhase(prepared.nonce, prepared.replay ? NativePhase::replayDone : NativePhase::done);
}

void LocalLearningCoordinator::discardPreparedNative(const PreparedNativeCheckpoint& prepared) {
  requireGuard();
  // A folder the phase file names is what the next checkpoint recovers from.
  if (const std::optional<NativePhaseStamp> stamp = nativeCheckpointPhase(); stamp && stamp->nonce == prepared.nonce) {
    return;
  }
  std::filesystem::remove_all(prepared.directory);
}

}  // namespace quillix
