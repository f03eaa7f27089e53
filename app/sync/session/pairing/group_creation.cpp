#include "app/sync/session/device_sync_session.h"
#include "app/sync/session/typed_endpoint.h"
#include "kit/identity/membership/membership_error.h"
#include "kit/identity/replica/replica_store_error.h"
#include "kit/relay/relay_client_error.h"
#include "platform/crypto/sha256.h"
#include "platform/crypto/symmetric_key.h"
#include "platform/failure.h"

namespace quillix::sync {
namespace {

// Asked of the relay; its answer is the ticket's real expiry.
constexpr std::uint64_t kTicketLifetime = 290;

}  // namespace

void DeviceSyncSession::create(const std::string& endpoint) {
  Lock lock(mutex_);
  const std::optional<Url> url = typedEndpoint(endpoint);
  if (!url) throw RelayClientFailure(RelayClientError::invalidEndpoint);
  // The endpoint rule, before any identity, group or file is made.
  const RelayClient client(*url, false);
  const Context local = context(true);
  if (!configuration_.group) {
    const GroupSetup founded = GroupSetup::create(local.identity);
    local.store->initializeGroup(founded);
    configuration_.group = founded.membership().anchor().group;
    configuration_.newGroupSharingDefaultsPending = true;
    configuration_.groupUnconfirmed = true;
  }
  configuration_.endpoint = *url;
  save();

  if (!configuration_.group) fail(ReplicaStoreError::missingGroup);
  const encoding::Uuid group = *configuration_.group;
  const GroupSetup setup = local.store->group(group);
  unlocked(lock, [&] { client.registerGroup(setup.membership()); });
  if (configuration_.group != group) fail(ReplicaStoreError::changedState);
  relayAnswered();
  if (configuration_.newGroupSharingDefaultsPending == true) applySharingDefaults();
}

void DeviceSyncSession::makeQuickInvitation() {
  Lock lock(mutex_);
  if (!configuration_.group) fail(ReplicaStoreError::missingGroup);
  const encoding::Uuid group = *configuration_.group;
  refreshDeviceStatus(lock);
  if (configuration_.group != group || !permitsGroupControlLocked()) fail(MembershipError::notMember);
  const Context local = context(false);
  const GroupSetup setup = local.store->group(group);
  if (!configuration_.endpoint) throw RelayClientFailure(RelayClientError::invalidEndpoint);
  const DeviceInvitation invitation(*configuration_.endpoint, setup.membership().anchor());
  const crypto::SymmetricKey secret = crypto::SymmetricKey::random(256);
  const encoding::Uuid ticket = encoding::Uuid::random();
  const std::uint64_t expiresAt = now() + kTicketLifetime;
  const RelayClient client = relayClient();
  const Bytes secretHash = crypto::sha256(secret.bytes());
  const QuickPairTicket issued = unlocked(lock, [&] {
    return client.createTicket(invitation, ticket, secretHash, expiresAt, local.identity, now());
  });
  if (configuration_.group != group) fail(ReplicaStoreError::changedState);

  const SyncConfiguration kept = configuration_;
  configuration_.ticket = issued;
  configuration_.ticketEpoch = setup.membership().statement().epoch;
  configuration_.quickQR = QuickPairQR{invitation, ticket, Bytes(secret.bytes().begin(), secret.bytes().end()),
                                       issued.expiresAt};
  saveOrRestore(kept);
}

void DeviceSyncSession::closeQuickInvitation() {
  Lock lock(mutex_);
  // Declining: the approval the user did not confirm admits nobody.
  discardOwnerApproval();
  if (!configuration_.ticket || !configuration_.group) return;
  const encoding::Uuid ticket = configuration_.ticket->ticket;
  if (permitsGroupControlLocked()) {
    const encoding::Uuid group = *configuration_.group;
    const DeviceIdentity identity = context(false).identity;
    const RelayClient client = relayClient();
    unlocked(lock, [&] { client.cancelTicket(ticket, group, identity, now()); });
    // An invitation opened while the cancellation ran is another ticket and stays.
    if (!configuration_.ticket || configuration_.ticket->ticket != ticket) return;
  }
  forgetQuickInvitation();
}

void DeviceSyncSession::forgetQuickInvitation() {
  const SyncConfiguration kept = configuration_;
  configuration_.ticket.reset();
  configuration_.quickQR.reset();
  configuration_.ticketEpoch.reset();
  saveOrRestore(kept);
}

}  // namespace quillix::sync
