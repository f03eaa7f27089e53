#pragma once

#include <memory>

#include "app/sync/device_sync_session.h"
#include "app/sync/session/device_sync_session.h"

namespace quillix {

// The process entry's session: every call goes to the device sync session.
class EntryDeviceSyncSession final : public DeviceSyncSession {
 public:
  explicit EntryDeviceSyncSession(std::shared_ptr<sync::DeviceSyncSession> session) : session_(std::move(session)) {}

  void enableCloudLearningMigration() override;
  void synchronize() override;
  DeviceSyncInfo info() override;
  bool cloudPassCompleted() override;

 private:
  std::shared_ptr<sync::DeviceSyncSession> session_;
};

}  // namespace quillix
