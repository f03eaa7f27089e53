#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "kit/clipboard/live/clipboard_live_certificate.h"
#include "kit/clipboard/live/clipboard_live_sender_keys.h"
#include "kit/identity/replica/received_clipboard.h"
#include "platform/bytes.h"
#include "platform/crypto/ed25519.h"
#include "platform/encoding/uuid.h"
#include "platform/json/json.h"

namespace quillix {

// One clip sealed under its sender's live key and signed by the sender's
// delegate, with the delegate's certificate. Shape, identity, time and
// signature failures are Failure<ClipboardLiveError>(invalid); a text that is
// no clip is Failure<SyncSecurityError>(invalidPayload); the cryptography
// layer's failures (a key it cannot use, a box that does not authenticate)
// pass through.
struct ClipboardLiveEnvelope {
  static constexpr std::uint64_t longestLifetime = 600;
  static constexpr std::size_t largestCiphertext = 65'536 + 16;

  std::uint8_t version = 1;
  encoding::Uuid group;
  encoding::Uuid sender;
  encoding::Uuid event;
  std::uint64_t epoch = 0;
  std::uint64_t issuedAt = 0;
  std::uint64_t expiresAt = 0;
  Bytes nonce;
  Bytes ciphertext;  // the sealed text followed by its tag
  ClipboardLiveCertificate certificate;
  Bytes signature;  // by the delegate, over the header and the ciphertext

  // The associated data of the box and the start of the signed bytes,
  // after the shape checks.
  Bytes header() const;

  // Seals `text` with the sender's own keys. The clip lives until
  // `expiresAt`, or 600 s, and never past the certificate.
  static ClipboardLiveEnvelope seal(std::string_view text, const ClipboardLiveSenderKeys& keys,
                                    const ClipboardLiveCertificate& certificate,
                                    const crypto::Ed25519PrivateKey& delegate, const encoding::Uuid& event,
                                    std::uint64_t now, std::optional<std::uint64_t> expiresAt = std::nullopt);
  // Opens with the sender's record, in the receiver's group and epoch.
  ReceivedClipboard open(const ClipboardLiveSenderKeys& keys, const encoding::Uuid& group, std::uint64_t epoch,
                         std::uint64_t now) const;
  // Opens a clip that the sender sealed as a group event of the clipboard
  // domain, given as its wire bytes. A malformed event is
  // Failure<SyncSecurityError>(invalidEnvelope) or the JSON reader's error.
  static ReceivedClipboard openLegacy(ByteView wire, const ClipboardLiveSenderKeys& keys, const encoding::Uuid& group,
                                      std::uint64_t epoch, std::uint64_t now);

  // Reading checks the JSON types only.
  json::Value toJson() const;
  static ClipboardLiveEnvelope fromJson(const json::Value& value);

  friend bool operator==(const ClipboardLiveEnvelope&, const ClipboardLiveEnvelope&) = default;
};

}  // namespace quillix
