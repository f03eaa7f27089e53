#pragma once

#include <optional>
#include <string>

#include "app/sync/automatic_clipboard_session.h"
#include "app/sync/device_sync_info.h"
#include "kit/archive/connection/activity_archive_connection.h"
#include "kit/relay/relay_sync_pass.h"
#include "platform/encoding/uuid.h"
#include "platform/url/url.h"

namespace quillix {

// What the device sync model asks of the process's device sync session.
// Every operation blocks its caller until it is done and throws the
// session's own errors; the model calls them on worker threads only.
class DeviceSyncOperations {
 public:
  virtual ~DeviceSyncOperations() = default;

  virtual sync::DeviceSyncInfo info() = 0;
  // One pairing step and a membership refresh.
  virtual void pollPairing() = 0;
  virtual SyncPassResult synchronize() = 0;
  virtual std::optional<sync::AutomaticClipboardSession> automaticClipboardSession() = 0;
  virtual void enqueueAutomaticClipboard(const std::string& text, const std::string& scope) = 0;
  // This device's archive connection for the current group, with `refresh`
  // after asking the relay for the device's status and membership.
  virtual ActivityArchiveLiveConnection archiveConnection(bool refresh) = 0;

  virtual void setClipboardSynchronization(bool enabled) = 0;
  virtual void consent(bool learning, bool clipboard, bool newGroupDefault) = 0;
  virtual void enableCloudLearningMigration() = 0;
  virtual void disableCloudLearningMigration() = 0;

  // The server address as typed.
  virtual void create(const std::string& endpoint) = 0;
  virtual void joinQuick(const std::string& code, const std::string& endpoint) = 0;
  virtual void joinQuick(const Url& link) = 0;
  virtual void makeQuickInvitation() = 0;
  virtual void closeQuickInvitation() = 0;
  virtual void fetchJoiningCode() = 0;
  // `confirmedCode` is the verification code the user saw and found equal on
  // both devices; none when the page showed no code to compare.
  virtual void confirmPair(const std::optional<std::string>& confirmedCode) = 0;
  virtual void retryJoining() = 0;
  virtual void cancelJoining() = 0;
  virtual void removeDevice(const encoding::Uuid& device) = 0;
  virtual void disconnect() = 0;
};

// The session's snapshot, or none when it cannot be read: the refresh after
// a failure must not fail in turn.
inline std::optional<sync::DeviceSyncInfo> snapshotIfAny(DeviceSyncOperations& session) {
  try {
    return session.info();
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace quillix
