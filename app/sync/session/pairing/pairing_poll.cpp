#include <algorithm>

#include "app/sync/session/device_sync_session.h"
#include "kit/identity/membership/membership_error.h"
#include "kit/identity/membership/verified_membership.h"
#include "kit/identity/pairing/pairing_error.h"
#include "kit/relay/relay_client_error.h"
#include "platform/failure.h"

namespace quillix::sync {
namespace {

bool lists(const SignedMembership& statement, const encoding::Uuid& device) {
  return std::ranges::any_of(statement.members, [&](const GroupMember& member) { return member.device == device; });
}

// The relay's word that the owner has not published yet.
bool notYetThere(const RelayClientFailure& failure) {
  return failure.error() == RelayClientError::httpStatus && (failure.status() == 403 || failure.status() == 404);
}

}  // namespace

void DeviceSyncSession::pollPairing() {
  flushCloudLearningRevocation();
  Lock lock(mutex_);
  if (configuration_.quickJoining == true && configuration_.request) return pollJoining(lock);
  pollOwner(lock);
}

std::optional<std::string> DeviceSyncSession::confirmedCode(const encoding::Uuid& session) const {
  if (!confirmation_ || confirmation_->session != session) return std::nullopt;
  return confirmation_->code;
}

void DeviceSyncSession::pollJoining(Lock& lock) {
  const PairRequest request = *configuration_.request;
  const std::uint64_t deadline = configuration_.quickDeadline.value_or(request.expiresAt);
  if (now() >= deadline) fail(PairingError::expired);
  try {
    fetchJoiningCodeLocked(lock);
    if (const auto code = confirmedCode(request.session)) confirmPairLocked(lock, *code);
  } catch (const RelayClientFailure& failure) {
    if (!notYetThere(failure)) throw;
  }
}

void DeviceSyncSession::pollOwner(Lock& lock) {
  if (!configuration_.group) return;
  const encoding::Uuid group = *configuration_.group;
  refreshDeviceStatus(lock);
  if (configuration_.group != group) return;
  const Context local = context(false);
  refreshMembership(lock);
  if (configuration_.group != group) return;
  {
    const GroupSetup setup = local.store->group(group);
    const GroupMember& self = setup.membership().member(local.identity.device());
    if (self.permissions != DevicePermissions::all || !permitsGroupControlLocked()) return;
  }

  if (configuration_.ownerRequest) {
    const PairRequest waiting = *configuration_.ownerRequest;
    const bool member = lists(local.store->group(group).membership().statement(), waiting.member.device);
    if (now() < waiting.expiresAt && !member) {
      const auto code = confirmedCode(waiting.session);
      if (!code) return publishApprovalChallenge(lock, local, waiting);
      try {
        confirmPairLocked(lock, *code);
      } catch (const Failure<ReplicaStoreError>& failure) {
        if (failure.error() != ReplicaStoreError::changedState) throw;
        discardOwnerApproval();
      }
      return;
    }
    discardOwnerApproval();
  }
  takeClaim(lock, local, group);
}

void DeviceSyncSession::takeClaim(Lock& lock, const Context& local, const encoding::Uuid& group) {
  const RelayClient client = relayClient();
  const std::vector<QuickPairClaim> claims =
      unlocked(lock, [&] { return client.quickClaims(group, local.identity, now()); });
  if (claims.empty() || configuration_.group != group || configuration_.ownerRequest) return;

  const GroupSetup setup = local.store->group(group);
  const VerifiedMembership& membership = setup.membership();
  const auto& ticket = configuration_.ticket;
  const bool open =
      ticket && now() < ticket->expiresAt && configuration_.ticketEpoch == membership.statement().epoch;
  if (!open) return;
  const auto claim = std::ranges::find_if(claims, [&](const QuickPairClaim& c) { return c.ticket == ticket->ticket; });
  if (claim == claims.end()) return;

  const GroupMember& sponsor = membership.member(claim->sponsor);
  if (claim->sponsor != local.identity.device() || sponsor.permissions != DevicePermissions::all) {
    fail(MembershipError::wrongOwner);
  }
  local.store->beginPairing(claim->request, group, DevicePermissions::all, now());
  const SyncConfiguration kept = configuration_;
  configuration_.ownerRequest = claim->request;
  saveOrRestore(kept);
  confirmation_.reset();
  publishedChallenge_.reset();
  publishApprovalChallenge(lock, local, claim->request);
}

void DeviceSyncSession::publishApprovalChallenge(Lock& lock, const Context& local, const PairRequest& request) {
  if (publishedChallenge_ == request.session) return;
  const PairApprovalView view = local.store->pendingApproval(request.session, now());
  const RelayClient client = relayClient();
  unlocked(lock, [&] { client.publishChallenge(view.challenge, view.session); });
  if (configuration_.ownerRequest && configuration_.ownerRequest->session == request.session) {
    publishedChallenge_ = request.session;
  }
}

void DeviceSyncSession::discardOwnerApproval() {
  if (!configuration_.ownerRequest) return;
  context(false).store->discardAdmission(configuration_.ownerRequest->session);
  const SyncConfiguration kept = configuration_;
  configuration_.ownerRequest.reset();
  saveOrRestore(kept);
  confirmation_.reset();
  publishedChallenge_.reset();
}

}  // namespace quillix::sync
