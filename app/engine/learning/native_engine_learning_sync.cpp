// The engine's side of learning refresh and native checkpoints: the runner
// lends its session through the host it is given.
#include "app/engine/native_engine.h"
#include "platform/dispatch/serial_queue.h"

namespace quillix {

// One queue of the process serves every engine: a checkpoint keeps using it
// after its engine is gone, so it must outlive them all.
dispatch::SerialQueue& NativeEngine::learningRefreshQueue() {
  static dispatch::SerialQueue queue(dispatch::queueLabel(".learning-preflight"));
  return queue;
}

const Clock& NativeEngine::clock() const { return services_.clock ? *services_.clock : Clock::system(); }

NativeCheckpointRunner::Host NativeEngine::checkpointHost() {
  NativeCheckpointRunner::Host host;
  host.usable = [this] { return isUsable(); };
  host.nothingComposed = [this] { return bridge_.rawInput(composition_.session).empty() && preedit().empty(); };
  host.currentEpoch = [this] { return currentPersonalEpoch(); };
  host.releasePredictionProbe = [this] { releasePredictionProbe(); };
  host.closeSession = [this] {
    bridge_.destroySession(composition_.session);
    composition_.session = 0;
  };
  host.reopenSession = [this] {
    composition_.session = bridge_.createSession();
    runtimeReady.set(composition_.session != 0);
    if (isUsable()) {
      restoreModes();
      reload();
    }
  };
  return host;
}

std::string NativeEngine::learningRefreshContext(const std::optional<SnapshotPublisher>& publish) const {
  return checkpoints_.context(publish);
}

bool NativeEngine::learningRefreshIdentityIsCurrent(const LearningRefreshPreparation& preparation,
                                                    const std::optional<SnapshotPublisher>& publish) const {
  return checkpoints_.identityIsCurrent(preparation, publish);
}

void NativeEngine::prepareLearningRefresh(const std::optional<SnapshotPublisher>& publish,
                                          std::function<bool()> maintenancePermitted,
                                          std::function<void(LearningRefreshPreparation)> completion) {
  checkpoints_.prepare(publish, std::move(maintenancePermitted), std::move(completion), whileAlive());
}

void NativeEngine::synchronizeLearningInBackground(LearningSync sync) {
  checkpoints_.synchronize(std::move(sync), whileAlive());
}

void NativeEngine::adoptPendingLearningMetadataIfIdle() { checkpoints_.adoptPendingMetadataIfIdle(); }

}  // namespace quillix
