#include <algorithm>

#include "app/coordination/reset/personal_data_reset.h"
#include "app/sync/session/device_sync_session.h"
#include "kit/identity/keychain_identity_store.h"
#include "kit/identity/membership/membership_error.h"
#include "kit/identity/replica/replica_store_error.h"
#include "platform/failure.h"
#include "platform/files/folders.h"

namespace quillix::sync {

void DeviceSyncSession::withdrawClipboard(const std::optional<DeviceIdentity>& identity) {
  services_.liveClipboard->fence();
  try {
    services_.liveClipboard->revokeAndClear(identity, now());
  } catch (const std::exception&) {
    // A device without a live store has nothing to revoke; the journal keeps what is pending.
  }
  sendRevocations();
}

void DeviceSyncSession::sendRevocations() {
  revocations_.async([port = services_.liveClipboard] {
    try {
      port->sendPendingRevocations();
    } catch (const std::exception&) {
      // Sent again by the next withdrawal or round.
    }
  });
}

void DeviceSyncSession::resetForDeparture(const std::optional<std::string>& reason) {
  withdrawClipboard(identityIfAny());
  // From here an interrupted wipe is finished by the next snapshot.
  configuration_.wipePending = true;
  configuration_.departed = reason;
  save();
  services_.liveClipboard->clearOrigin();
  authorization_.update(SyncConsent{false, false}, [&] {
    const SyncConfiguration kept = configuration_;
    configuration_.learning = configuration_.clipboard = false;
    saveOrRestore(kept);
  });

  // A reset since joining already removed this membership's learning.
  const std::string epoch = PersonalDataReset::generation();
  if (reason && (configuration_.personalEpoch == epoch || epoch == PersonalDataReset::initial)) {
    PersonalDataReset::request(*reason, services_.appGroup, services_.standard);
  }

  store_.reset();
  vault_.reset();
  KeychainIdentityStore(identityAccount_, false).removeForConfirmedDeparture();
  for (const char* item : {"Database", "Identity", "CloudMigrationSeeds"}) files::removeItem(base_ / item);
  files::removeItem(learningDeltaFile_.path);
  learningDeltaLoaded_ = false;
  learningDeltaCheckpoint_.reset();
  cloudMigration_.reset();
  cloudRetryAfter_ = 0;
  cloudPhase_ = "未迁移";
  for (const char* file : {"cloud-learning-components-v1.json", "cloud-migration-status-v1.json"}) {
    try {
      files::removeItem(base_ / file);
    } catch (const std::exception&) {
      // Stale cloud state is checked against the group before any use.
    }
  }

  SyncConfiguration fresh;
  fresh.endpoint = configuration_.endpoint;
  fresh.departed = reason;
  fresh.personalEpoch = PersonalDataReset::generation();
  configuration_ = std::move(fresh);
  deviceStatuses_.clear();
  save();
}

bool DeviceSyncSession::neverLeftThisDevice(const Context& local) const {
  if (!configuration_.group || configuration_.groupUnconfirmed != true) return false;
  const GroupSetup setup = local.store->group(*configuration_.group);
  const auto& members = setup.membership().statement().members;
  return members.size() == 1 && members.front().device == local.identity.device();
}

void DeviceSyncSession::disconnect() {
  Lock lock(mutex_);
  if (!configuration_.group) return resetForDeparture("left");
  if (neverLeftThisDevice(context(false))) return resetForDeparture(std::nullopt);
  const encoding::Uuid group = *configuration_.group;
  const DeviceIdentity identity = context(false).identity;
  const RelayClient client = relayClient();
  unlocked(lock, [&] { client.leaveGroup(group, identity, now()); });
  resetForDeparture("left");
}

void DeviceSyncSession::removeDevice(const encoding::Uuid& device) {
  Lock lock(mutex_);
  if (!configuration_.group) fail(ReplicaStoreError::missingGroup);
  const encoding::Uuid group = *configuration_.group;
  refreshDeviceStatus(lock);
  if (configuration_.group != group) return;  // the refresh found this device gone
  if (!permitsGroupControlLocked()) fail(MembershipError::notMember);
  const Context local = context(false);
  const bool listed = std::ranges::any_of(deviceStatuses_, [&](const auto& row) { return row.device == device; });
  if (!listed) fail(MembershipError::notMember);
  refreshMembership(lock);

  std::vector<GroupMember> members = local.store->group(group).membership().statement().members;
  std::erase_if(members, [&](const GroupMember& member) { return member.device == device; });
  const MemberChangeBundle bundle = changeMembers(lock, local, group, members);
  if (device == local.identity.device()) return resetForDeparture("left");
  if (bundle.localPackage) refreshDeviceStatus(lock);
}

MemberChangeBundle DeviceSyncSession::changeMembers(Lock& lock, const Context& local, const encoding::Uuid& group,
                                                    const std::vector<GroupMember>& members) {
  const MemberChangeBundle bundle = local.store->prepareMemberChange(group, members, now());
  const RelayClient client = relayClient();
  unlocked(lock, [&] { client.publishMemberChange(bundle); });
  if (bundle.localPackage) local.store->applyRotation(*bundle.localPackage, now());
  return bundle;
}

}  // namespace quillix::sync
