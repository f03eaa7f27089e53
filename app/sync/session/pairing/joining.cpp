#include <algorithm>

#include "app/sync/session/device_sync_session.h"
#include "app/sync/session/typed_endpoint.h"
#include "kit/identity/membership/membership_error.h"
#include "kit/identity/pairing/device_pairing.h"
#include "kit/identity/pairing/pairing_error.h"
#include "kit/identity/replica/replica_store_error.h"
#include "platform/failure.h"

namespace quillix::sync {
namespace {

// A quick join is given up this long after its claim, or when its request ends.
constexpr std::uint64_t kQuickClaimWindow = 120;

}  // namespace

PairRequest DeviceSyncSession::joinRequest(bool reusable, const DeviceIdentity& identity) {
  const auto& stored = configuration_.request;
  if (reusable && stored && now() < stored->expiresAt) return *stored;
  return PairRequest::create(identity, now());
}

void DeviceSyncSession::recordQuickClaim(const DeviceInvitation& invitation, const PairRequest& request) {
  if (configuration_.group) fail(ReplicaStoreError::changedState);
  SyncConfiguration& c = configuration_;
  c.endpoint = invitation.endpoint;
  c.joining = invitation;
  c.request = request;
  c.challenge.reset();
  c.quickJoining = true;
  c.quickDeadline = std::min(now() + kQuickClaimWindow, request.expiresAt);
  c.departed.reset();
  save();
}

void DeviceSyncSession::joinQuick(const std::string& code, const std::string& endpoint) {
  Lock lock(mutex_);
  // As typed: never trimmed.
  if (!QuickPairTicket::isAccessCode(code) || configuration_.group) fail(PairingError::malformed);
  const std::optional<Url> url = typedEndpoint(endpoint);
  if (!url) fail(PairingError::malformed);
  const RelayClient client(*url, false);
  const DeviceIdentity identity = context(true).identity;
  const PairRequest request =
      joinRequest(configuration_.pendingQuickCode == code && configuration_.endpoint == url, identity);
  configuration_.endpoint = *url;
  configuration_.request = request;
  configuration_.pendingQuickCode = code;
  save();
  const DeviceInvitation invitation = unlocked(lock, [&] { return client.claimTicket(code, request); });
  recordQuickClaim(invitation, request);
}

void DeviceSyncSession::joinQuick(const Url& link) {
  Lock lock(mutex_);
  joinQuickLocked(lock, link);
}

void DeviceSyncSession::joinQuickLocked(Lock& lock, const Url& link) {
  if (configuration_.group) fail(ReplicaStoreError::changedState);
  const QuickPairQR qr = QuickPairQR::decode(link.text(), now());
  const RelayClient client(qr.invitation.endpoint, false);
  const DeviceIdentity identity = context(true).identity;
  const PairRequest request = joinRequest(configuration_.pendingQuickURL == link, identity);
  configuration_.endpoint = qr.invitation.endpoint;
  configuration_.request = request;
  configuration_.pendingQuickURL = link;
  save();
  const DeviceInvitation invitation = unlocked(lock, [&] { return client.claimTicket(qr, request); });
  // The relay's word for the group must be the one the owner's code showed.
  if (invitation.anchor != qr.invitation.anchor) fail(MembershipError::wrongOwner);
  recordQuickClaim(invitation, request);
}

void DeviceSyncSession::startJoining(const Url& link) {
  Lock lock(mutex_);
  startJoiningLocked(lock, link);
}

void DeviceSyncSession::startJoiningLocked(Lock& lock, const Url& link) {
  if (configuration_.group) fail(ReplicaStoreError::changedState);
  if (link.host() == "pair") return joinQuickLocked(lock, link);
  const DeviceInvitation invitation = DeviceInvitation::decode(link.text(), false);
  const DeviceIdentity identity = context(true).identity;
  const auto& joining = configuration_.joining;
  const PairRequest request = joinRequest(joining && joining->anchor == invitation.anchor, identity);
  configuration_.endpoint = invitation.endpoint;
  configuration_.joining = invitation;
  configuration_.request = request;
  configuration_.challenge.reset();
  save();
  const RelayClient client = relayClient();
  unlocked(lock, [&] { client.submitPair(request, invitation.anchor.group, identity, now()); });
}

void DeviceSyncSession::fetchJoiningCode() {
  Lock lock(mutex_);
  fetchJoiningCodeLocked(lock);
}

void DeviceSyncSession::fetchJoiningCodeLocked(Lock& lock) {
  if (!configuration_.request || !configuration_.joining) fail(PairingError::malformed);
  const PairRequest request = *configuration_.request;
  const DeviceInvitation invitation = *configuration_.joining;
  const DeviceIdentity identity = context(false).identity;
  const RelayClient client = relayClient();
  const PairingChallenge challenge = unlocked(lock, [&] {
    return client.pairChallenge(invitation.anchor.group, request.session, identity, now());
  });
  // A join cancelled or replaced meanwhile is not given this challenge.
  if (!configuration_.request || configuration_.request->session != request.session ||
      configuration_.joining != invitation) {
    fail(ReplicaStoreError::changedState);
  }
  if (challenge.anchor() != invitation.anchor) fail(MembershipError::wrongOwner);
  DevicePairing::authenticationCode(challenge, request, identity, now(), &invitation.anchor);
  const SyncConfiguration kept = configuration_;
  configuration_.challenge = challenge;
  saveOrRestore(kept);
}

void DeviceSyncSession::retryJoining() {
  Lock lock(mutex_);
  if (!configuration_.joining) fail(PairingError::malformed);
  startJoiningLocked(lock, configuration_.joining->link(false));
}

void DeviceSyncSession::cancelJoining() {
  Lock lock(mutex_);
  if (configuration_.group) fail(ReplicaStoreError::changedState);
  const SyncConfiguration kept = configuration_;
  configuration_.clearJoining();
  saveOrRestore(kept);
  confirmation_.reset();
}

}  // namespace quillix::sync
