#include "kit/clipboard/live/clipboard_live_canonical.h"
#include "kit/clipboard/live/clipboard_live_envelope.h"
#include "kit/clipboard/live/clipboard_live_error.h"
#include "kit/clipboard/live/clipboard_live_time.h"
#include "kit/identity/envelope/secure_envelope.h"
#include "kit/identity/envelope/secure_message.h"
#include "platform/crypto/aead.h"
#include "platform/failure.h"

namespace quillix {
namespace {

void requireSignature(ByteView publicKey, ByteView signature, ByteView header, ByteView ciphertext) {
  const auto key = crypto::Ed25519PublicKey::fromRaw(publicKey);
  if (!key.isValidSignature(signature, clipboardLive::joined(header, ciphertext))) fail(ClipboardLiveError::invalid);
}

// The text of an authenticated box of nonce, ciphertext and tag.
std::string openText(ByteView key, ByteView nonce, ByteView ciphertext, ByteView header) {
  const Bytes payload =
      crypto::chaChaPoly::open(crypto::SymmetricKey(key), clipboardLive::joined(nonce, ciphertext), header);
  SecureMessage::validatePayload(payload, SyncDomain::clipboard);
  return textOf(payload);
}

}  // namespace

ReceivedClipboard ClipboardLiveEnvelope::open(const ClipboardLiveSenderKeys& keys, const encoding::Uuid& group,
                                              std::uint64_t epoch, std::uint64_t now) const {
  // Everything that needs no cryptography is checked first.
  if (this->group != group || this->epoch != epoch || keys.sender != sender ||
      keys.live.size() != ClipboardLiveSenderKeys::keySize || now >= expiresAt ||
      !clipboardLive::issuedInTime(issuedAt, now) || ciphertext.size() < crypto::kAeadTagSize ||
      signature.size() != crypto::kEd25519SignatureSize) {
    fail(ClipboardLiveError::invalid);
  }
  certificate.verify(keys.signingPublic, group, epoch, now);
  const Bytes bytes = header();
  requireSignature(certificate.delegatePublic, signature, bytes, ciphertext);
  return {event, sender, openText(keys.live, nonce, ciphertext, bytes), expiresAt, std::nullopt};
}

ReceivedClipboard ClipboardLiveEnvelope::openLegacy(ByteView wire, const ClipboardLiveSenderKeys& keys,
                                                    const encoding::Uuid& group, std::uint64_t epoch,
                                                    std::uint64_t now) {
  const SecureEnvelope item = SecureEnvelope::decode(wire);
  if (item.domain != SyncDomain::clipboard || item.group != group || item.epoch != epoch ||
      item.sender != keys.sender || keys.legacy.size() != ClipboardLiveSenderKeys::keySize || now >= item.expiresAt ||
      !clipboardLive::issuedInTime(item.issuedAt, now)) {
    fail(ClipboardLiveError::invalid);
  }
  const Bytes header = item.header();
  requireSignature(keys.signingPublic, item.signature, header, item.ciphertext);
  return {item.event, item.sender, openText(keys.legacy, item.nonce(), item.ciphertext, header), item.expiresAt,
          std::nullopt};
}

}  // namespace quillix
