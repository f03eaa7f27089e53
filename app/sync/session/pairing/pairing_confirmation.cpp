#include "app/coordination/reset/personal_data_reset.h"
#include "app/sync/session/device_sync_session.h"
#include "kit/identity/membership/membership_error.h"
#include "kit/identity/membership/verified_membership.h"
#include "kit/identity/pairing/confirmation_code.h"
#include "kit/identity/pairing/device_pairing.h"
#include "kit/identity/pairing/pairing_error.h"
#include "kit/identity/replica/replica_store_error.h"
#include "kit/relay/relay_client_error.h"
#include "platform/failure.h"

namespace quillix::sync {
namespace {

bool isStatus(const RelayClientFailure& failure, int status) {
  return failure.error() == RelayClientError::httpStatus && failure.status() == status;
}

// Whether the replica already holds the invited group with this device
// listed under its own keys: a join whose acceptance was stored while its
// configuration was not.
bool holdsJoinedGroup(SecureReplicaStore& store, const DeviceIdentity& identity, const MembershipAnchor& anchor) {
  try {
    const GroupSetup setup = store.group(anchor.group);
    if (setup.membership().anchor() != anchor) return false;
    const GroupMember& listed = setup.membership().member(identity.device());
    const GroupMember own(identity, listed.permissions);
    return listed.signingPublic == own.signingPublic && listed.exchangePublic == own.exchangePublic;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

void DeviceSyncSession::confirmPair(const std::optional<std::string>& userCode) {
  Lock lock(mutex_);
  std::optional<std::string> code = userCode;
  // Without a code, only a pairing the user confirmed before is retried.
  if (!code && configuration_.ownerRequest && configuration_.group) {
    code = confirmedCode(configuration_.ownerRequest->session);
  } else if (!code && configuration_.request) {
    code = confirmedCode(configuration_.request->session);
  }
  if (!code) fail(PairingError::confirmationMismatch);
  confirmPairLocked(lock, *code);
}

void DeviceSyncSession::confirmPairLocked(Lock& lock, const std::string& confirmedCode) {
  const Context local = context(false);
  if (configuration_.ownerRequest && configuration_.group) {
    return admit(lock, local, *configuration_.ownerRequest, confirmedCode);
  }
  join(lock, local, confirmedCode);
}

void DeviceSyncSession::admit(Lock& lock, const Context& local, const PairRequest& request,
                              const std::string& confirmedCode) {
  const encoding::Uuid session = request.session;
  const encoding::Uuid group = *configuration_.group;
  const RelayClient client = relayClient();
  try {
    // A code other than the approval's own fails here, before anything is sent.
    const AdmissionBundle bundle = local.store->stageAdmission(session, confirmedCode, now());
    confirmation_ = Confirmation{session, confirmedCode};
    unlocked(lock, [&] { client.publishAdmission(bundle); });
    // A departure while the relay took the admission leaves nothing to commit into.
    if (configuration_.group != group) fail(ReplicaStoreError::changedState);
    local.store->commitAdmission(session, confirmedCode, now());
  } catch (const RelayClientFailure& failure) {
    // The relay holds another state of the group: this approval is given up.
    if (!isStatus(failure, 409)) throw;
    local.store->discardAdmission(session);
    discardOwnerApproval();
    refreshMembership(lock);
    return;
  }
  if (configuration_.ownerRequest && configuration_.ownerRequest->session == session) {
    const SyncConfiguration kept = configuration_;
    configuration_.ownerRequest.reset();
    saveOrRestore(kept);
  }
  confirmation_.reset();
  publishedChallenge_.reset();
}

void DeviceSyncSession::join(Lock& lock, const Context& local, const std::string& confirmedCode) {
  const SyncConfiguration& c = configuration_;
  if (!c.request || !c.challenge || !c.joining) fail(PairingError::malformed);
  const PairRequest request = *c.request;
  const PairingChallenge challenge = *c.challenge;
  const DeviceInvitation invitation = *c.joining;
  if (challenge.anchor() != invitation.anchor) fail(MembershipError::wrongOwner);
  const std::string code =
      DevicePairing::authenticationCode(challenge, request, local.identity, now(), &invitation.anchor);
  if (!pairing::confirms(confirmedCode, code)) fail(PairingError::confirmationMismatch);
  confirmation_ = Confirmation{request.session, confirmedCode};

  const RelayClient client = relayClient();
  std::optional<WrappedGroupKey> package;
  try {
    package = unlocked(lock, [&] { return client.keyPackage(invitation.anchor.group, local.identity, now()); });
  } catch (const RelayClientFailure& failure) {
    // Not admitted yet: a later poll completes the join with this confirmation.
    if (isStatus(failure, 403) || isStatus(failure, 404)) return;
    throw;
  }
  if (!configuration_.request || configuration_.request->session != request.session ||
      configuration_.joining != invitation || configuration_.group) {
    fail(ReplicaStoreError::changedState);
  }
  try {
    local.store->acceptPairing(*package, challenge, request, invitation.anchor, code, now());
  } catch (const Failure<ReplicaStoreError>& failure) {
    if (failure.error() != ReplicaStoreError::pairingConsumed ||
        !holdsJoinedGroup(*local.store, local.identity, invitation.anchor)) {
      throw;
    }
  }
  enterJoinedGroup(invitation.anchor.group);
}

void DeviceSyncSession::enterJoinedGroup(const encoding::Uuid& group) {
  SyncConfiguration& c = configuration_;
  c.profileRegistered.reset();  // the next status refresh registers this device's kind
  c.personalEpoch = PersonalDataReset::generation();
  c.departed.reset();
  c.group = group;
  c.clearJoining();
  c.newGroupSharingDefaultsPending = true;
  confirmation_.reset();
  applySharingDefaults();
}

}  // namespace quillix::sync
