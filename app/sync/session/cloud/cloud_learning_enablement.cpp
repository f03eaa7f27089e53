#include <memory>

#include "app/sync/session/device_sync_session.h"
#include "kit/cloud/rpc/cloud_learning_http_transport.h"
#include "kit/identity/replica/replica_store_error.h"
#include "platform/failure.h"

namespace quillix::sync {
namespace {

bool consentFor(const CloudLearningStatus& status, const encoding::Uuid& installation) {
  return status.consent && status.consent->enabled && status.consent->installationID == installation;
}

}  // namespace

CloudLearningClient DeviceSyncSession::cloudLearningClient() const {
  return CloudLearningClient(std::make_shared<CloudLearningHTTPTransport>(*configuration_.endpoint, false));
}

void DeviceSyncSession::enableCloudLearningMigration() {
  encoding::Uuid group;
  Url endpoint;
  {
    Lock lock(mutex_);
    if (!configuration_.learning || !configuration_.group || !configuration_.endpoint) {
      fail(ReplicaStoreError::missingGroup);
    }
    group = *configuration_.group;
    endpoint = *configuration_.endpoint;
  }
  // Only as a membership check: this device must still belong to the group.
  archiveConnection(true);

  Lock lock(mutex_);
  if (configuration_.group != group || configuration_.endpoint != endpoint) fail(ReplicaStoreError::changedState);
  const DeviceIdentity identity = context(false).identity;
  const CloudLearningClient client = cloudLearningClient();
  const std::optional<encoding::Uuid> stored = configuration_.cloudInstallation;

  const auto [status, installation] = unlocked(lock, [&] {
    CloudLearningStatus status = client.status(group, identity, now());
    if (!status.enabled) status = client.configureGroup(status.policyVersion, true, group, identity, now());
    const encoding::Uuid installation = stored                 ? *stored
                                        : status.consent       ? status.consent->installationID
                                                               : encoding::Uuid::random();
    if (!consentFor(status, installation)) {
      const std::uint64_t expected = status.consent ? status.consent->version : 0;
      status = client.configureDevice(expected, true, installation, group, identity, now());
    }
    return std::pair{status, installation};
  });

  // Nothing is recorded unless the server shows what this device asked for
  // and the group it asked for is still the configured one.
  if (configuration_.group != group || configuration_.endpoint != endpoint || !configuration_.learning ||
      !status.enabled || !consentFor(status, installation)) {
    fail(ReplicaStoreError::changedState);
  }
  configuration_.cloudInstallation = installation;
  configuration_.cloudMigrationRequested = true;
  configuration_.cloudRevocationPending = false;
  save();

  cloudRetryAfter_ = 0;
  synchronizeCloudLearning(lock, group, authorization_.lease());
}

void DeviceSyncSession::disableCloudLearningMigration() {
  Lock lock(mutex_);
  configuration_.cloudMigrationRequested = false;
  configuration_.cloudRevocationPending = true;
  configuration_.lastCloudModelVerifiedAt.reset();
  save();
  retireCloudRanking();
  flushCloudLearningRevocation(lock);
}

std::uint64_t DeviceSyncSession::cloudRetryAfter() const {
  std::lock_guard guard(mutex_);
  return cloudRetryAfter_;
}

bool DeviceSyncSession::cloudPassCompleted() const {
  std::lock_guard guard(mutex_);
  return cloudPassCompleted_;
}

}  // namespace quillix::sync
