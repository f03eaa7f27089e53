#include "app/coordination/reset/personal_data_reset.h"
#include "app/sync/session/device_sync_session.h"
#include "kit/clipboard/live/clipboard_live_projection.h"
#include "kit/identity/membership/membership_error.h"
#include "kit/identity/pairing/device_invitation.h"
#include "kit/identity/pairing/device_pairing.h"
#include "kit/identity/replica/replica_store_error.h"
#include "platform/failure.h"

namespace quillix::sync {

DeviceSyncInfo DeviceSyncSession::info() {
  Lock lock(mutex_);
  if (configuration_.wipePending == true) {
    // A wipe without a reason is the removal of a group that never left this device.
    const bool keepsLearning = !configuration_.departed && configuration_.groupUnconfirmed == true;
    resetForDeparture(keepsLearning ? std::nullopt : std::optional(configuration_.departed.value_or("removed")));
  }
  if (configuration_.group && configuration_.personalEpoch) {
    const std::string epoch = PersonalDataReset::generation();
    if (epoch != PersonalDataReset::initial && epoch != *configuration_.personalEpoch) resetForDeparture("inactive");
  }

  const SyncConfiguration& c = configuration_;
  DeviceSyncInfo info;
  info.endpoint = c.endpoint ? c.endpoint->text() : "";
  info.learning = c.learning;
  info.clipboard = c.clipboard;
  info.automaticClipboard = c.clipboard && c.automaticClipboard == true;
  info.cloudLearning = c.cloudMigrationRequested == true;
  info.cloudPhase = cloudPhase_;
  const bool control = permitsGroupControlLocked();

  if (c.group) {
    const encoding::Uuid group = *c.group;
    const Context context = this->context(false);
    const GroupSetup setup = context.store->group(group);
    const VerifiedMembership& membership = setup.membership();
    const std::uint64_t epoch = membership.statement().epoch;
    info.configured = true;
    info.unconfirmed = c.groupUnconfirmed == true;
    info.count = static_cast<std::int64_t>(membership.statement().members.size());
    dropStaleTicket(epoch);

    const GroupMember& member = membership.member(context.identity.device());
    if (member.permissions == DevicePermissions::all) {
      info.canManage = control;
      if (control && c.endpoint) info.invitation = DeviceInvitation(*c.endpoint, membership.anchor()).link(false);
    }
    if (c.clipboard) info.clips = presentedClips(*context.store, group, epoch);
    if (control && c.ownerRequest) {
      info.ownerPending = true;
      try {
        info.code = context.store->pendingApproval(c.ownerRequest->session, now()).code;
      } catch (const std::exception&) {
        // The approval expired or went: the request shows without a code.
      }
    }
  }

  const bool joining = c.request && c.joining;
  if (joining) {
    info.joining = true;
    info.endpoint = c.joining->endpoint.text();
    const std::uint64_t at = now();
    if (c.challenge && at < c.challenge->expiresAt() && at < c.request->expiresAt) {
      const Context context = this->context(false);
      info.code = DevicePairing::authenticationCode(*c.challenge, *c.request, context.identity, at, &c.joining->anchor);
    }
  }
  if (control && c.ticket && now() < c.ticket->expiresAt && c.quickQR) {
    info.ticket = c.ticket;
    info.quickInvitation = c.quickQR->link();
  }
  info.devices = deviceStatuses_;
  info.departed = c.departed;
  info.joiningExpiresAt = c.quickDeadline ? *c.quickDeadline : c.request ? c.request->expiresAt : 0;
  info.joiningExpired = joining && now() >= info.joiningExpiresAt;
  info.quickJoining = c.quickJoining == true;
  return info;
}

// A ticket of an older membership or past its expiry can never be claimed.
void DeviceSyncSession::dropStaleTicket(std::uint64_t epoch) {
  if (!configuration_.ticket) return;
  if (now() < configuration_.ticket->expiresAt && configuration_.ticketEpoch == epoch) return;
  forgetQuickInvitation();
}

// The relay's clips and the live clips of this group and epoch, merged; the
// live side never fails the snapshot.
std::vector<ReceivedClipboard> DeviceSyncSession::presentedClips(SecureReplicaStore& store, const encoding::Uuid& group,
                                                                 std::uint64_t epoch) {
  const auto relayed = store.clipboard(group, now());
  std::vector<ReceivedClipboard> live;
  try {
    const auto snapshot = services_.liveClipboard->snapshot(std::nullopt, now());
    if (snapshot && snapshot->certificateGroup == group && snapshot->certificateEpoch == epoch) {
      live = snapshot->received;
    }
  } catch (const std::exception&) {
    live.clear();
  }
  return ClipboardLiveProjection::merge(relayed, live, group, epoch, now());
}

ActivityArchiveLiveConnection DeviceSyncSession::archiveConnection(bool refresh) {
  Lock lock(mutex_);
  if (!configuration_.group || !configuration_.endpoint) fail(ReplicaStoreError::missingGroup);
  const encoding::Uuid group = *configuration_.group;
  const Url endpoint = *configuration_.endpoint;
  if (refresh) {
    refreshDeviceStatus(lock);
    if (configuration_.group != group) fail(MembershipError::notMember);
    refreshMembership(lock);
    if (configuration_.group != group) fail(MembershipError::notMember);
  }
  if (configuration_.wipePending == true) fail(MembershipError::notMember);
  const Context context = this->context(false);
  const GroupSetup setup = context.store->group(group);
  const GroupMember& member = setup.membership().member(context.identity.device());
  if (member.signingPublic != context.identity.signingKey().publicKey().raw()) fail(MembershipError::notMember);
  return {{endpoint, group, context.identity.device(), setup.membership().anchor(), setup.membership().statement(),
           PersonalDataReset::generation()},
          context.identity};
}

}  // namespace quillix::sync
