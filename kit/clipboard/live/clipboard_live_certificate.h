#pragma once

#include <cstdint>

#include "platform/bytes.h"
#include "platform/crypto/ed25519.h"
#include "platform/encoding/uuid.h"
#include "platform/json/json.h"

namespace quillix {

// The grant of a delegate key: the member device `parent` lets the delegate
// act for it in one group and epoch for at most 30 days. Signed by the
// parent's device key. Failures are Failure<ClipboardLiveError>(invalid)
// unless said otherwise.
struct ClipboardLiveCertificate {
  static constexpr std::uint64_t longestLease = 2'592'000;

  std::uint8_t version = 1;
  encoding::Uuid group;
  encoding::Uuid parent;
  std::uint64_t epoch = 0;
  encoding::Uuid generation;
  Bytes signingPublic;   // the parent's Ed25519 device key, raw
  Bytes delegatePublic;  // the delegate's Ed25519 key, raw
  std::uint64_t issuedAt = 0;
  std::uint64_t expiresAt = 0;
  Bytes signature;  // empty before signing

  // A certificate issued at `now` for `lease` seconds (1 to longestLease),
  // signed by `signer`.
  static ClipboardLiveCertificate issue(const encoding::Uuid& group, const encoding::Uuid& parent, std::uint64_t epoch,
                                        const encoding::Uuid& generation, const crypto::Ed25519PrivateKey& delegate,
                                        const crypto::Ed25519PrivateKey& signer, std::uint64_t now,
                                        std::uint64_t lease);

  // The signed bytes, after the shape checks; the signature is not looked at.
  Bytes canonical() const;
  // SHA-256 of the canonical bytes followed by the signature as stored: a
  // certificate with other signature bytes is another certificate.
  Bytes digest() const;
  // Checks the grant against the parent's key from the membership and the
  // caller's group, epoch and time. A key the cryptography layer cannot use
  // fails with that layer's error.
  void verify(ByteView publicKey, const encoding::Uuid& group, std::uint64_t epoch, std::uint64_t now) const;

  // Reading checks the JSON types only.
  json::Value toJson() const;
  static ClipboardLiveCertificate fromJson(const json::Value& value);

  friend bool operator==(const ClipboardLiveCertificate&, const ClipboardLiveCertificate&) = default;
};

}  // namespace quillix
