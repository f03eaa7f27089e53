#pragma once

#include <cstdint>

#include "kit/identity/device_identity.h"
#include "kit/relay/relay_operation.h"
#include "platform/bytes.h"
#include "platform/crypto/ed25519.h"
#include "platform/encoding/uuid.h"
#include "platform/json/json.h"

namespace quillix {

inline constexpr std::size_t kSignedRelayRequestBodyLimit = 65536;

// A request by which one device (or the owner role) speaks for itself to the
// relay: signed with its Ed25519 key over the canonical form.
struct SignedRelayRequest {
  std::uint8_t version = 1;
  encoding::Uuid group;
  encoding::Uuid sender;
  encoding::Uuid nonce;
  std::uint64_t issuedAt = 0;
  RelayOperation operation = RelayOperation::membership;
  Bytes body;
  Bytes signature;

  // Sender = the identity's device, key = its device signing key.
  static SignedRelayRequest sign(const encoding::Uuid& group, const DeviceIdentity& identity,
                                 RelayOperation operation, ByteView body, std::uint64_t now);
  static SignedRelayRequest sign(const encoding::Uuid& group, const encoding::Uuid& sender,
                                 const crypto::Ed25519PrivateKey& signingKey, RelayOperation operation,
                                 ByteView body, std::uint64_t now);

  // The signed bytes; `SyncSecurityError::invalidEnvelope` for another
  // version or a body over 65,536 bytes.
  Bytes canonical() const;
  // The JSON form, after checking the canonical form.
  std::string encoded() const;

  json::Value toJson() const;
  // All eight keys with their types (`JsonError`); nothing else is checked.
  static SignedRelayRequest fromJson(const json::Value& value);

  friend bool operator==(const SignedRelayRequest&, const SignedRelayRequest&) = default;
};

}  // namespace quillix
