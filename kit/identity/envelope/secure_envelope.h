#pragma once

#include <cstdint>

#include "kit/identity/membership/sync_domain.h"
#include "platform/bytes.h"
#include "platform/encoding/uuid.h"
#include "platform/json/json.h"

namespace quillix {

// One sealed, signed group event: the payload encrypted under the sender's
// domain key, header and ciphertext signed with the sender's device key.
struct SecureEnvelope {
  static constexpr std::size_t maximumWireBytes = 3'145'728;
  static constexpr std::size_t tagSize = 16;

  std::uint8_t version = 1;
  encoding::Uuid group;
  encoding::Uuid sender;
  encoding::Uuid event;
  std::uint64_t epoch = 0;
  std::uint64_t sequence = 0;
  SyncDomain domain = SyncDomain::learning;
  std::uint64_t issuedAt = 0;
  std::uint64_t expiresAt = 0;
  Bytes ciphertext;  // encrypted payload followed by its tag
  Bytes signature;

  // The canonical header, after the checks of version, counters, lifetime
  // and ciphertext length: Failure<SyncSecurityError>(invalidEnvelope).
  Bytes header() const;
  // Four zero bytes and the sequence, big-endian.
  Bytes nonce() const;
  // The wire form, keys sorted; header() first.
  Bytes encoded() const;
  // Refuses a wire above maximumWireBytes before parsing; JSON errors pass
  // through; then the header, a 64-byte signature and a tag's worth of
  // ciphertext are required (invalidEnvelope).
  static SecureEnvelope decode(ByteView wire);
};

}  // namespace quillix
