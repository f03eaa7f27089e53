#include "app/sync/session/device_sync_session.h"

#include "app/sync/sync_configuration_file.h"
#include "kit/identity/identity_store_error.h"
#include "kit/identity/keychain_identity_store.h"
#include "kit/relay/relay_client_error.h"
#include "platform/failure.h"
#include "platform/files/folders.h"
#include "platform/paths/paths.h"

namespace quillix::sync {
namespace {

std::filesystem::path preparedBase() {
  const std::filesystem::path base = paths::storageFolder() / "SyncClient";
  files::createPrivateFolder(base);
  return base;
}

}  // namespace

DeviceSyncSession::DeviceSyncSession(Services services)
    : services_(std::move(services)),
      base_(preparedBase()),
      configFile_(base_ / kConfigurationFileName),
      learningDeltaFile_{base_ / "learning-delta-checkpoint-v2.json"},
      configuration_(loadConfiguration(configFile_)),
      cloudPhase_(configuration_.cloudMigrationRequested.value_or(false) ? "待同步" : "未迁移"),
      authorization_(SyncConsent{configuration_.learning, configuration_.clipboard}),
      revocations_(dispatch::queueLabel(".clipboard-revocations")) {}

DeviceSyncSession::~DeviceSyncSession() = default;

SyncConfiguration DeviceSyncSession::configuration() const {
  std::lock_guard guard(mutex_);
  return configuration_;
}

std::vector<GroupDeviceStatus> DeviceSyncSession::deviceStatuses() const {
  std::lock_guard guard(mutex_);
  return deviceStatuses_;
}

std::string DeviceSyncSession::cloudPhase() const {
  std::lock_guard guard(mutex_);
  return cloudPhase_;
}

bool DeviceSyncSession::permitsGroupControl() const {
  std::lock_guard guard(mutex_);
  return permitsGroupControlLocked();
}

bool DeviceSyncSession::permitsGroupControlLocked() const {
  if (deviceStatuses_.empty()) return false;
  for (const GroupDeviceStatus& status : deviceStatuses_) {
    if (!status.inactive && status.kind != "macos" && status.kind != "windows") return false;
  }
  return true;
}

void DeviceSyncSession::drainRevocations() {
  revocations_.sync([] {});
}

DeviceSyncSession::Context DeviceSyncSession::context(bool create) {
  if (!vault_) {
    auto secrets = std::make_shared<KeychainIdentityStore>(identityAccount_, false);
    vault_ = std::make_shared<DeviceIdentityVault>(std::move(secrets), base_ / "Identity");
  }
  std::optional<DeviceIdentity> identity;
  try {
    identity.emplace(vault_->load());
  } catch (const Failure<IdentityStoreError>& failure) {
    if (failure.error() != IdentityStoreError::absent || !create) throw;
    identity.emplace(vault_->create());
  }
  if (!store_) store_ = std::make_shared<SecureReplicaStore>(base_ / "Database", vault_);
  return {vault_, store_, std::move(*identity)};
}

std::optional<DeviceIdentity> DeviceSyncSession::identityIfAny() {
  try {
    return context(false).identity;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void DeviceSyncSession::save() { saveConfiguration(configuration_, configFile_, services_.appGroup); }

void DeviceSyncSession::saveOrRestore(const SyncConfiguration& kept) {
  try {
    save();
  } catch (...) {
    configuration_ = kept;
    throw;
  }
}

RelayClient DeviceSyncSession::relayClient() const {
  if (!configuration_.endpoint) throw RelayClientFailure(RelayClientError::invalidEndpoint);
  return RelayClient(*configuration_.endpoint, false);
}

}  // namespace quillix::sync
