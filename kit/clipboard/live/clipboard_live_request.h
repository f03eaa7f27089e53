#pragma once

#include <cstdint>

#include "kit/clipboard/live/clipboard_live_certificate.h"
#include "platform/bytes.h"
#include "platform/crypto/ed25519.h"
#include "platform/encoding/uuid.h"
#include "platform/json/json.h"

namespace quillix {

// A body sent to the clipboard service, signed by the sender's delegate
// under its certificate. Failures are Failure<ClipboardLiveError>(invalid);
// the certificate's own rules fail through its digest.
struct ClipboardLiveRequest {
  static constexpr std::size_t largestBody = 131'072;

  std::uint8_t version = 1;
  encoding::Uuid group;
  encoding::Uuid sender;
  std::uint64_t epoch = 0;
  encoding::Uuid nonce;  // new for every request
  std::uint64_t issuedAt = 0;
  ClipboardLiveCertificate certificate;
  Bytes body;
  Bytes signature;  // empty before signing

  // The certificate's validity is the caller's concern; only the delegate
  // key is checked against it, before anything is built.
  static ClipboardLiveRequest sign(const ClipboardLiveCertificate& certificate,
                                   const crypto::Ed25519PrivateKey& delegate, ByteView body, std::uint64_t now);

  // The signed bytes: the certificate by its digest, the body by its SHA-256.
  Bytes canonical() const;

  // Reading checks the JSON types only.
  json::Value toJson() const;
  static ClipboardLiveRequest fromJson(const json::Value& value);

  friend bool operator==(const ClipboardLiveRequest&, const ClipboardLiveRequest&) = default;
};

}  // namespace quillix
