#pragma once

#include <cstdint>
#include <optional>

#include "kit/identity/device_identity_vault.h"
#include "kit/identity/replica/secure_replica_store.h"
#include "kit/relay/relay_sync_transport.h"
#include "kit/relay/sync_consent_gate.h"
#include "platform/encoding/uuid.h"

namespace quillix {

struct SyncPassResult {
  int submitted = 0;  // envelopes the relay accepted and the outbox let go
  int received = 0;   // events applied; duplicates and own events not counted
};

// One pass of a group's replica against its relay: follow a membership
// rotation, apply at most 2 incoming events, push at most 8 queued ones.
// Every store step runs under the consent gate's lock after checking the
// lease, the consent and the stored membership; the lock is never held
// across a relay call. One `now` for the whole pass. An event that can never
// be processed is acknowledged so that it cannot stop every later pass;
// anything that may still succeed later ends the pass unacknowledged.
struct RelaySyncPass {
  static SyncPassResult run(const encoding::Uuid& group, SecureReplicaStore& store, DeviceIdentityVault& vault,
                            const RelaySyncTransport& client, SyncConsent consent, std::uint64_t now,
                            const SyncConsentGate* authorization = nullptr,
                            std::optional<SyncConsentGate::Lease> authorizationLease = std::nullopt);
};

}  // namespace quillix
