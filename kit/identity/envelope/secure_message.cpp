#include "kit/identity/envelope/secure_message.h"

#include <string_view>

#include "kit/identity/envelope/sync_security_error.h"
#include "kit/learning/model/learning_model.h"
#include "platform/crypto/aead.h"
#include "platform/crypto/hkdf.h"
#include "platform/encoding/big_endian.h"
#include "platform/failure.h"
#include "platform/text/utf8.h"

namespace quillix {
namespace {

constexpr std::string_view domainKeyLabel = "Quillix/sender-domain-key/v1";
constexpr std::size_t keySize = 32;
constexpr std::size_t largestClipboardPayload = 65'536;

Bytes signedBytes(const Bytes& header, const Bytes& ciphertext) {
  Bytes out = header;
  out.insert(out.end(), ciphertext.begin(), ciphertext.end());
  return out;
}

}  // namespace

crypto::SymmetricKey SecureMessage::domainKey(const crypto::SymmetricKey& groupKey, const encoding::Uuid& group,
                                              std::uint64_t epoch, const encoding::Uuid& sender, SyncDomain domain,
                                              ByteView publicKey) {
  if (groupKey.bitCount() != 256 || publicKey.size() != keySize) fail(SyncSecurityError::invalidEnvelope);
  Bytes salt;
  group.appendTo(salt);
  encoding::appendBigEndian(salt, epoch);
  Bytes info(domainKeyLabel.begin(), domainKeyLabel.end());
  info.push_back(0);
  sender.appendTo(info);
  info.insert(info.end(), publicKey.begin(), publicKey.end());
  info.push_back(static_cast<std::uint8_t>(domain));
  return crypto::hkdfSha256(groupKey.bytes(), salt, info, keySize);
}

crypto::SymmetricKey SecureMessage::domainKey(const crypto::SymmetricKey& groupKey, const SecureEnvelope& message,
                                              ByteView publicKey) {
  return domainKey(groupKey, message.group, message.epoch, message.sender, message.domain, publicKey);
}

SecureEnvelope SecureMessage::seal(ByteView payload, SyncDomain domain, const crypto::SymmetricKey& groupKey,
                                   const crypto::Ed25519PrivateKey& signingKey, const SyncTrust& trust,
                                   const encoding::Uuid& sender, const encoding::Uuid& event, std::uint64_t sequence,
                                   std::uint64_t issuedAt, std::uint64_t expiresAt) {
  const Bytes& publicKey = signingKey.publicKey().raw();
  auto trusted = trust.members.find(sender);
  if (trusted == trust.members.end() || trusted->second != publicKey) fail(SyncSecurityError::untrustedDevice);
  validatePayload(payload, domain);

  SecureEnvelope envelope;
  envelope.group = trust.group;
  envelope.epoch = trust.epoch;
  envelope.sender = sender;
  envelope.event = event;
  envelope.sequence = sequence;
  envelope.domain = domain;
  envelope.issuedAt = issuedAt;
  envelope.expiresAt = expiresAt;
  const Bytes header = envelope.header();
  const auto key = domainKey(groupKey, envelope, publicKey);
  // The sequence is never reused by its sender, so neither is the nonce; it
  // follows from the sequence and is not stored.
  const Bytes nonce = envelope.nonce();
  Bytes box = crypto::chaChaPoly::seal(key, payload, header, nonce);
  envelope.ciphertext.assign(box.begin() + static_cast<std::ptrdiff_t>(nonce.size()), box.end());
  envelope.signature = signingKey.sign(signedBytes(header, envelope.ciphertext));
  return envelope;
}

OpenedSyncMessage SecureMessage::open(const SecureEnvelope& envelope, const crypto::SymmetricKey& groupKey,
                                      const SyncTrust& trust, const ReplayLedger& ledger, std::uint64_t now) {
  const Bytes header = envelope.header();
  if (envelope.group != trust.group || envelope.epoch != trust.epoch) fail(SyncSecurityError::wrongGroupOrEpoch);
  auto trusted = trust.members.find(envelope.sender);
  if (trusted == trust.members.end() || trusted->second.size() != keySize) fail(SyncSecurityError::untrustedDevice);
  const auto publicKey = crypto::Ed25519PublicKey::fromRaw(trusted->second);
  if (envelope.signature.size() != crypto::kEd25519SignatureSize ||
      !publicKey.isValidSignature(envelope.signature, signedBytes(header, envelope.ciphertext))) {
    fail(SyncSecurityError::invalidSignature);
  }
  if (now >= envelope.expiresAt) fail(SyncSecurityError::expired);
  if (envelope.issuedAt > now && envelope.issuedAt - now > allowedClockAhead) fail(SyncSecurityError::expired);
  ReplayLedger recorded = ledger.accepting(envelope);
  if (envelope.ciphertext.size() < SecureEnvelope::tagSize) fail(SyncSecurityError::invalidEnvelope);

  const auto key = domainKey(groupKey, envelope, trusted->second);
  Bytes box = envelope.nonce();
  box.insert(box.end(), envelope.ciphertext.begin(), envelope.ciphertext.end());
  Bytes payload = crypto::chaChaPoly::open(key, box, header);
  validatePayload(payload, envelope.domain);
  return {std::move(payload), std::move(recorded)};
}

void SecureMessage::validatePayload(ByteView payload, SyncDomain domain) {
  if (domain == SyncDomain::learning) {
    // The learning model's own checks decide; its error passes unchanged.
    LearningModel(LearningCapacityProfiles::expanded10000()).merge(payload);
    return;
  }
  if (!isClipboardPayload(payload)) fail(SyncSecurityError::invalidPayload);
}

bool SecureMessage::isClipboardPayload(ByteView payload) {
  const std::string_view text(reinterpret_cast<const char*>(payload.data()), payload.size());
  return !payload.empty() && payload.size() <= largestClipboardPayload && text::isValidUtf8(text) &&
         text.find('\0') == std::string_view::npos;
}

}  // namespace quillix
