#include "app/coordination/local_learning_coordinator.h"
#include "app/coordination/recency/apple_recency_bridge.h"
#include "app/sync/session/device_sync_session.h"
#include "kit/identity/replica/replica_store_error.h"
#include "platform/failure.h"
#include "platform/files/folders.h"

namespace quillix::sync {

void DeviceSyncSession::consent(bool learning, bool clipboard, bool newGroupDefault) {
  Lock lock(mutex_);
  if (!clipboard) withdrawClipboard(identityIfAny());
  updateConsent(learning, clipboard, newGroupDefault);
  if (!learning) stopLearningServices();
}

void DeviceSyncSession::stopLearningServices() {
  retireCloudRanking();
  if (const auto shared = LocalLearningCoordinator::sharedDirectory(); shared && std::filesystem::exists(*shared)) {
    try {
      AppleRecencyBridge(*shared, *services_.clock).suspend();
    } catch (const std::exception&) {
      // The recency clock stops at its next check of the sharing switch.
    }
  }
}

// The gate changes its consent only once the configuration is saved, so a
// pass holding an older lease never writes under the new consent.
void DeviceSyncSession::updateConsent(bool learning, bool clipboard, bool newGroupDefault) {
  authorization_.update(SyncConsent{learning, clipboard},
                        [&] { persistConsent(learning, clipboard, newGroupDefault); });
}

void DeviceSyncSession::persistConsent(bool learning, bool clipboard, bool newGroupDefault) {
  const SyncConfiguration kept = configuration_;
  SyncConfiguration& c = configuration_;
  if (!newGroupDefault) c.newGroupSharingDefaultsPending.reset();
  if (!learning && c.cloudMigrationRequested == true) {
    c.cloudMigrationRequested = false;
    c.cloudRevocationPending = true;
    c.lastCloudModelVerifiedAt.reset();
  }
  c.learning = learning;
  c.clipboard = clipboard;
  if (!clipboard) {
    c.automaticClipboard = false;
    c.automaticClipboardGeneration.reset();
  }
  saveOrRestore(kept);
}

void DeviceSyncSession::setAutomaticClipboard(bool enabled, bool newGroupDefault) {
  Lock lock(mutex_);
  setAutomaticClipboardLocked(enabled, newGroupDefault);
}

void DeviceSyncSession::setAutomaticClipboardLocked(bool enabled, bool newGroupDefault) {
  if (enabled && !configuration_.clipboard) fail(ReplicaStoreError::sharingDisabled);
  if (!enabled) withdrawClipboard(identityIfAny());
  const SyncConfiguration kept = configuration_;
  if (!newGroupDefault) configuration_.newGroupSharingDefaultsPending.reset();
  configuration_.automaticClipboard = enabled;
  if (enabled) {
    // A new generation voids the scope other processes set up under the old one.
    configuration_.automaticClipboardGeneration = encoding::Uuid::random().text();
    services_.appGroup.remove("automatic-clipboard-read-paused");
  } else {
    configuration_.automaticClipboardGeneration.reset();
  }
  saveOrRestore(kept);
  if (!enabled) services_.liveClipboard->clearOrigin();
}

void DeviceSyncSession::retireCloudRanking() {
  cloudMigration_.reset();
  cloudRetryAfter_ = 0;
  cloudPhase_ = "已关闭";
  try {
    services_.appGroup.set("cloud-learning-enabled", false);
    for (const char* key : {"cloud-learning-group", "cloud-learning-epoch", "cloud-learning-model-token"}) {
      services_.appGroup.remove(key);
    }
  } catch (const std::exception&) {
    // Retiring never fails: readers also check the consent.
  }
  if (const auto shared = LocalLearningCoordinator::sharedDirectory()) {
    try {
      files::removeItem(*shared / "cloud-learning-ranking-v1.json");
    } catch (const std::exception&) {
      // A ranking left behind is unused while cloud learning is off.
    }
  }
}

}  // namespace quillix::sync
