#pragma once

#include <memory>

#include "app/devices/device_sync_operations.h"
#include "app/sync/session/device_sync_session.h"

namespace quillix {

// The model's operations over the device sync session, each handed on as
// it is.
class SessionDeviceSyncOperations final : public DeviceSyncOperations {
 public:
  explicit SessionDeviceSyncOperations(std::shared_ptr<sync::DeviceSyncSession> session)
      : session_(std::move(session)) {}

  sync::DeviceSyncInfo info() override { return session_->info(); }
  void pollPairing() override { session_->pollPairing(); }
  SyncPassResult synchronize() override { return session_->synchronize(); }
  std::optional<sync::AutomaticClipboardSession> automaticClipboardSession() override {
    return session_->automaticClipboardSession();
  }
  void enqueueAutomaticClipboard(const std::string& text, const std::string& scope) override {
    session_->enqueueAutomaticClipboard(text, scope);
  }
  ActivityArchiveLiveConnection archiveConnection(bool refresh) override { return session_->archiveConnection(refresh); }

  void setClipboardSynchronization(bool enabled) override { session_->setClipboardSynchronization(enabled); }
  void consent(bool learning, bool clipboard, bool newGroupDefault) override {
    session_->consent(learning, clipboard, newGroupDefault);
  }
  void enableCloudLearningMigration() override { session_->enableCloudLearningMigration(); }
  void disableCloudLearningMigration() override { session_->disableCloudLearningMigration(); }

  void create(const std::string& endpoint) override { session_->create(endpoint); }
  void joinQuick(const std::string& code, const std::string& endpoint) override { session_->joinQuick(code, endpoint); }
  void joinQuick(const Url& link) override { session_->joinQuick(link); }
  void makeQuickInvitation() override { session_->makeQuickInvitation(); }
  void closeQuickInvitation() override { session_->closeQuickInvitation(); }
  void fetchJoiningCode() override { session_->fetchJoiningCode(); }
  void confirmPair(const std::optional<std::string>& confirmedCode) override { session_->confirmPair(confirmedCode); }
  void retryJoining() override { session_->retryJoining(); }
  void cancelJoining() override { session_->cancelJoining(); }
  void removeDevice(const encoding::Uuid& device) override { session_->removeDevice(device); }
  void disconnect() override { session_->disconnect(); }

 private:
  std::shared_ptr<sync::DeviceSyncSession> session_;
};

}  // namespace quillix
