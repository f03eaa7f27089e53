#include <algorithm>

#include "app/coordination/reset/personal_data_reset.h"
#include "app/sync/session/device_sync_session.h"
#include "kit/identity/membership/membership_error.h"
#include "kit/identity/membership/verified_membership.h"
#include "kit/relay/relay_client_error.h"
#include "platform/failure.h"

namespace quillix::sync {
namespace {

constexpr std::uint64_t kActivityInterval = 59;

bool lists(const SignedMembership& statement, const encoding::Uuid& device) {
  return std::ranges::any_of(statement.members, [&](const GroupMember& member) { return member.device == device; });
}

}  // namespace

void DeviceSyncSession::refreshDeviceStatus() {
  Lock lock(mutex_);
  refreshDeviceStatus(lock);
}

void DeviceSyncSession::refreshMembership() {
  Lock lock(mutex_);
  refreshMembership(lock);
}

void DeviceSyncSession::refreshDeviceStatus(Lock& lock) {
  if (!configuration_.group) return;
  const encoding::Uuid group = *configuration_.group;
  const DeviceIdentity identity = context(false).identity;
  auto fetchStatus = [&] {
    const RelayClient client = relayClient();
    return unlocked(lock, [&] { return client.deviceStatus(group, identity, now()); });
  };

  DeviceGroupStatus status;
  if (configuration_.profileRegistered != true) {
    status = fetchStatus();
    if (configuration_.group != group) return;
    relayAnswered();
    if (status.departed) return confirmDeparture(lock, group, identity, status.reason);
    const RelayClient client = relayClient();
    unlocked(lock, [&] { client.registerProfile(group, identity, kDeviceKind, now()); });
    if (configuration_.group != group) return;
    configuration_.profileRegistered = true;
    configuration_.personalEpoch = PersonalDataReset::generation();
    save();
  }
  status = fetchStatus();
  if (configuration_.group != group) return;
  relayAnswered();
  if (status.departed) return confirmDeparture(lock, group, identity, status.reason);

  if (configuration_.newGroupSharingDefaultsPending == true) applySharingDefaults();
  deviceStatuses_ = status.devices;

  const auto self = std::ranges::find_if(deviceStatuses_, [](const GroupDeviceStatus& row) { return row.isSelf; });
  const std::uint64_t at = now();
  const auto& last = configuration_.lastActivity;
  const bool dirty = !last || *last > at || at - *last > kActivityInterval ||
                     (self != deviceStatuses_.end() && configuration_.idleDays != self->idleDays) ||
                     (self == deviceStatuses_.end() && configuration_.idleDays);
  if (dirty) configuration_.lastActivity = at;
  if (self != deviceStatuses_.end()) configuration_.idleDays = self->idleDays;
  if (dirty) save();
}

// The relay's word that this device departed is unsigned; the wipe it would
// start deletes the user's learning. Only a verified statement that no
// longer lists this device confirms it.
void DeviceSyncSession::confirmDeparture(Lock& lock, const encoding::Uuid& group, const DeviceIdentity& identity,
                                         const std::optional<std::string>& reason) {
  const GroupSetup stored = context(false).store->group(group);
  const RelayClient client = relayClient();
  const SignedMembership fetched = unlocked(lock, [&] { return client.membership(group, identity, now()); });
  if (configuration_.group != group) return;
  const VerifiedMembership verified = stored.membership().anchor().verify(fetched, &stored.membership());
  if (lists(verified.statement(), identity.device())) throw RelayClientFailure(RelayClientError::invalidResponse);
  const bool usable = reason && !reason->empty() && reason->size() <= kReasonLimit;
  resetForDeparture(usable ? *reason : "removed");
}

void DeviceSyncSession::relayAnswered() {
  if (!configuration_.groupUnconfirmed) return;
  configuration_.groupUnconfirmed.reset();
  save();
}

void DeviceSyncSession::applySharingDefaults() {
  updateConsent(true, true, true);
  setAutomaticClipboardLocked(true, true);
  configuration_.newGroupSharingDefaultsPending.reset();
  save();
}

void DeviceSyncSession::refreshMembership(Lock& lock) {
  if (!configuration_.group) return;
  const encoding::Uuid group = *configuration_.group;
  const Context local = context(false);
  const GroupSetup setup = local.store->group(group);
  const VerifiedMembership& current = setup.membership();
  const RelayClient client = relayClient();
  const SignedMembership fetched = unlocked(lock, [&] { return client.membership(group, local.identity, now()); });
  const VerifiedMembership verified = current.anchor().verify(fetched, &current);
  if (verified.digest() == current.digest()) return;
  const WrappedGroupKey package = unlocked(lock, [&] { return client.keyPackage(group, local.identity, now()); });
  if (current.anchor().verify(package.membership, &current).digest() != verified.digest()) {
    fail(MembershipError::equivocation);
  }
  local.store->applyRotation(package, now());
}

}  // namespace quillix::sync
