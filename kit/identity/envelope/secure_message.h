#pragma once

#include <cstdint>

#include "kit/identity/envelope/replay_ledger.h"
#include "kit/identity/envelope/secure_envelope.h"
#include "kit/identity/membership/sync_domain.h"
#include "platform/bytes.h"
#include "platform/crypto/ed25519.h"
#include "platform/crypto/symmetric_key.h"

namespace quillix {

// What opening gives: the payload and the caller's ledger with this
// envelope's sequence recorded. The caller's own ledger never changes.
struct OpenedSyncMessage {
  Bytes payload;
  ReplayLedger ledger;
};

// Sealing and opening group events. Pure functions: the caller passes the
// time and keeps the ledger. Failures are Failure<SyncSecurityError>, except
// the JSON reader's, the cryptography layer's (a key refused, a box that
// does not authenticate) and a learning payload's Failure<InputDataError>.
struct SecureMessage {
  static constexpr std::uint64_t allowedClockAhead = 300;

  // The sender's key for one group, epoch and domain.
  static crypto::SymmetricKey domainKey(const crypto::SymmetricKey& groupKey, const encoding::Uuid& group,
                                        std::uint64_t epoch, const encoding::Uuid& sender, SyncDomain domain,
                                        ByteView publicKey);
  // The same key for the envelope's group, epoch, sender and domain.
  static crypto::SymmetricKey domainKey(const crypto::SymmetricKey& groupKey, const SecureEnvelope& message,
                                        ByteView publicKey);
  static SecureEnvelope seal(ByteView payload, SyncDomain domain, const crypto::SymmetricKey& groupKey,
                             const crypto::Ed25519PrivateKey& signingKey, const SyncTrust& trust,
                             const encoding::Uuid& sender, const encoding::Uuid& event, std::uint64_t sequence,
                             std::uint64_t issuedAt, std::uint64_t expiresAt);
  static OpenedSyncMessage open(const SecureEnvelope& envelope, const crypto::SymmetricKey& groupKey,
                                const SyncTrust& trust, const ReplayLedger& ledger, std::uint64_t now);
  static void validatePayload(ByteView payload, SyncDomain domain);
  // The clipboard payload rule: not empty, at most 65,536 bytes of valid
  // UTF-8, no zero byte.
  static bool isClipboardPayload(ByteView payload);
};

}  // namespace quillix
