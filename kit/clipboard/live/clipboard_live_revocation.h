#pragma once

#include <cstdint>

#include "kit/clipboard/live/clipboard_live_certificate.h"
#include "platform/bytes.h"
#include "platform/crypto/ed25519.h"
#include "platform/encoding/uuid.h"
#include "platform/json/json.h"

namespace quillix {

// The withdrawal of one delegate grant at the clipboard service, signed by
// the device key that signed the grant. Failures are
// Failure<ClipboardLiveError>(invalid).
struct ClipboardLiveRevocation {
  std::uint8_t version = 1;
  encoding::Uuid group;
  encoding::Uuid parent;
  std::uint64_t epoch = 0;
  encoding::Uuid generation;
  std::uint64_t issuedAt = 0;
  encoding::Uuid nonce;  // new for every signing
  Bytes signature;       // empty before signing

  // Only the signer is checked against the grant: an expired grant, or one
  // whose signature no longer verifies, can still be withdrawn.
  static ClipboardLiveRevocation sign(const ClipboardLiveCertificate& certificate,
                                      const crypto::Ed25519PrivateKey& signer, std::uint64_t now);

  // The signed bytes; the signature is not looked at.
  Bytes canonical() const;

  // Reading checks the JSON types only.
  json::Value toJson() const;
  static ClipboardLiveRevocation fromJson(const json::Value& value);

  friend bool operator==(const ClipboardLiveRevocation&, const ClipboardLiveRevocation&) = default;
};

}  // namespace quillix
