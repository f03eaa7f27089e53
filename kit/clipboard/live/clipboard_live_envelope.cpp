#include "kit/clipboard/live/clipboard_live_envelope.h"

#include <algorithm>

#include "kit/clipboard/live/clipboard_live_canonical.h"
#include "kit/clipboard/live/clipboard_live_error.h"
#include "kit/clipboard/live/clipboard_live_time.h"
#include "kit/identity/envelope/secure_message.h"
#include "platform/crypto/aead.h"
#include "platform/crypto/random.h"
#include "platform/encoding/base64.h"
#include "platform/encoding/big_endian.h"
#include "platform/failure.h"
#include "platform/json/json_read.h"

namespace quillix {
namespace {

constexpr std::string_view label = "Quillix/clipboard-live-event/v1";

}  // namespace

Bytes ClipboardLiveEnvelope::header() const {
  if (version != 1 || epoch == 0 || nonce.size() != crypto::kAeadNonceSize || ciphertext.size() > largestCiphertext ||
      issuedAt >= expiresAt || expiresAt - issuedAt > longestLifetime) {
    fail(ClipboardLiveError::invalid);
  }
  if (certificate.group != group || certificate.parent != sender || certificate.epoch != epoch) {
    fail(ClipboardLiveError::invalid);
  }
  const Bytes certificateDigest = certificate.digest();
  Bytes out = clipboardLive::canonicalStart(label);
  group.appendTo(out);
  sender.appendTo(out);
  event.appendTo(out);
  encoding::appendBigEndian(out, epoch);
  encoding::appendBigEndian(out, issuedAt);
  encoding::appendBigEndian(out, expiresAt);
  clipboardLive::append(out, nonce);
  clipboardLive::append(out, certificateDigest);
  return out;
}

ClipboardLiveEnvelope ClipboardLiveEnvelope::seal(std::string_view text, const ClipboardLiveSenderKeys& keys,
                                                  const ClipboardLiveCertificate& certificate,
                                                  const crypto::Ed25519PrivateKey& delegate,
                                                  const encoding::Uuid& event, std::uint64_t now,
                                                  std::optional<std::uint64_t> expiresAt) {
  const ByteView payload = viewOf(text);
  SecureMessage::validatePayload(payload, SyncDomain::clipboard);
  if (keys.sender != certificate.parent || keys.signingPublic != certificate.signingPublic ||
      keys.live.size() != ClipboardLiveSenderKeys::keySize ||
      delegate.publicKey().raw() != certificate.delegatePublic || !clipboardLive::fitsAfter(now, longestLifetime)) {
    fail(ClipboardLiveError::invalid);
  }
  ClipboardLiveEnvelope envelope;
  // The nonce is part of the header, so it is drawn before the header is built.
  envelope.nonce = crypto::randomBytes(crypto::kAeadNonceSize);
  envelope.group = certificate.group;
  envelope.sender = certificate.parent;
  envelope.event = event;
  envelope.epoch = certificate.epoch;
  envelope.issuedAt = now;
  envelope.expiresAt = std::min(certificate.expiresAt, expiresAt.value_or(now + longestLifetime));
  envelope.certificate = certificate;
  const Bytes header = envelope.header();
  const Bytes box = crypto::chaChaPoly::seal(crypto::SymmetricKey(keys.live), payload, header, envelope.nonce);
  envelope.ciphertext.assign(box.begin() + static_cast<std::ptrdiff_t>(crypto::kAeadNonceSize), box.end());
  envelope.signature = delegate.sign(clipboardLive::joined(header, envelope.ciphertext));
  return envelope;
}

json::Value ClipboardLiveEnvelope::toJson() const {
  return {{"version", version},
          {"group", group.text()},
          {"sender", sender.text()},
          {"event", event.text()},
          {"epoch", epoch},
          {"issuedAt", issuedAt},
          {"expiresAt", expiresAt},
          {"nonce", encoding::base64(nonce)},
          {"ciphertext", encoding::base64(ciphertext)},
          {"certificate", certificate.toJson()},
          {"signature", encoding::base64(signature)}};
}

ClipboardLiveEnvelope ClipboardLiveEnvelope::fromJson(const json::Value& value) {
  ClipboardLiveEnvelope envelope;
  envelope.version = json::read<std::uint8_t>(value, "version");
  envelope.group = json::read<encoding::Uuid>(value, "group");
  envelope.sender = json::read<encoding::Uuid>(value, "sender");
  envelope.event = json::read<encoding::Uuid>(value, "event");
  envelope.epoch = json::read<std::uint64_t>(value, "epoch");
  envelope.issuedAt = json::read<std::uint64_t>(value, "issuedAt");
  envelope.expiresAt = json::read<std::uint64_t>(value, "expiresAt");
  envelope.nonce = json::read<Bytes>(value, "nonce");
  envelope.ciphertext = json::read<Bytes>(value, "ciphertext");
  envelope.certificate = ClipboardLiveCertificate::fromJson(json::member(value, "certificate"));
  envelope.signature = json::read<Bytes>(value, "signature");
  return envelope;
}

}  // namespace quillix
