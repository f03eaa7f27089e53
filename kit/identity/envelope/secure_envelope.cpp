#include "kit/identity/envelope/secure_envelope.h"

#include <string_view>

#include "kit/identity/envelope/sync_security_error.h"
#include "platform/crypto/ed25519.h"
#include "platform/encoding/base64.h"
#include "platform/encoding/big_endian.h"
#include "platform/failure.h"
#include "platform/json/json_error.h"
#include "platform/json/json_read.h"

namespace quillix {
namespace {

constexpr std::string_view label = "Quillix/event/v1";

struct DomainLimits {
  std::uint64_t lifetime;
  std::size_t ciphertext;
};

DomainLimits limitsOf(SyncDomain domain) {
  if (domain == SyncDomain::clipboard) return {600, 65'536 + SecureEnvelope::tagSize};
  return {604'800, 2'097'152 + SecureEnvelope::tagSize};
}

}  // namespace

Bytes SecureEnvelope::header() const {
  const auto limits = limitsOf(domain);
  if (version != 1 || epoch == 0 || sequence == 0 || issuedAt >= expiresAt || expiresAt - issuedAt > limits.lifetime ||
      ciphertext.size() > limits.ciphertext) {
    fail(SyncSecurityError::invalidEnvelope);
  }
  Bytes out(label.begin(), label.end());
  out.push_back(0);
  out.push_back(version);
  group.appendTo(out);
  sender.appendTo(out);
  event.appendTo(out);
  encoding::appendBigEndian(out, epoch);
  encoding::appendBigEndian(out, sequence);
  out.push_back(static_cast<std::uint8_t>(domain));
  encoding::appendBigEndian(out, issuedAt);
  encoding::appendBigEndian(out, expiresAt);
  return out;
}

Bytes SecureEnvelope::nonce() const {
  Bytes out(4, 0);
  encoding::appendBigEndian(out, sequence);
  return out;
}

Bytes SecureEnvelope::encoded() const {
  header();
  const json::Value object{{"version", version},
                           {"group", group.text()},
                           {"sender", sender.text()},
                           {"event", event.text()},
                           {"epoch", epoch},
                           {"sequence", sequence},
                           {"domain", static_cast<std::uint8_t>(domain)},
                           {"issuedAt", issuedAt},
                           {"expiresAt", expiresAt},
                           {"ciphertext", encoding::base64(ciphertext)},
                           {"signature", encoding::base64(signature)}};
  return bytesOf(json::write(object));
}

SecureEnvelope SecureEnvelope::decode(ByteView wire) {
  if (wire.size() > maximumWireBytes) fail(SyncSecurityError::invalidEnvelope);
  const json::Value value = json::parse(wire);
  SecureEnvelope envelope;
  envelope.version = json::read<std::uint8_t>(value, "version");
  envelope.group = json::read<encoding::Uuid>(value, "group");
  envelope.sender = json::read<encoding::Uuid>(value, "sender");
  envelope.event = json::read<encoding::Uuid>(value, "event");
  envelope.epoch = json::read<std::uint64_t>(value, "epoch");
  envelope.sequence = json::read<std::uint64_t>(value, "sequence");
  const auto domain = syncDomainFromRaw(json::read<std::uint8_t>(value, "domain"));
  if (!domain) fail(json::JsonError::invalidValue);
  envelope.domain = *domain;
  envelope.issuedAt = json::read<std::uint64_t>(value, "issuedAt");
  envelope.expiresAt = json::read<std::uint64_t>(value, "expiresAt");
  envelope.ciphertext = json::read<Bytes>(value, "ciphertext");
  envelope.signature = json::read<Bytes>(value, "signature");
  envelope.header();
  if (envelope.signature.size() != crypto::kEd25519SignatureSize || envelope.ciphertext.size() < tagSize) {
    fail(SyncSecurityError::invalidEnvelope);
  }
  return envelope;
}

}  // namespace quillix
