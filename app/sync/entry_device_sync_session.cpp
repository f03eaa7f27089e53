#include "app/sync/entry_device_sync_session.h"

namespace quillix {

void EntryDeviceSyncSession::enableCloudLearningMigration() { session_->enableCloudLearningMigration(); }

void EntryDeviceSyncSession::synchronize() { session_->synchronize(); }

bool EntryDeviceSyncSession::cloudPassCompleted() { return session_->cloudPassCompleted(); }

DeviceSyncInfo EntryDeviceSyncSession::info() {
  const sync::DeviceSyncInfo info = session_->info();
  return {info.cloudLearning, info.cloudPhase};
}

}  // namespace quillix
