#include "kit/identity/envelope/secure_envelope.h"

#include <string_view>

#include "kit/identity/envelope/sync_security_error.h"
#include "platform/crypto/ed25519.h"
#include "platform/encoding/base64.h"
#include "platform/encoding/big_endian.h"
#include "platform/failure.h"
#include "platform/json/json_error.h"
#include "platform/json/json_stream_read.h"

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
  // Read as the text streams by: the ciphertext is most of the wire.
  const std::string_view text(reinterpret_cast<const char*>(wire.data()), wire.size());
  SecureEnvelope envelope = json::decodeStrictly(text, [](json::Reader& reader) {
    SecureEnvelope read;
    std::uint8_t domain = 0;
    json::Field fields[] = {
        {"version", [&] { read.version = json::next<std::uint8_t>(reader); }, {}},
        {"group", [&] { read.group = json::next<encoding::Uuid>(reader); }, {}},
        {"sender", [&] { read.sender = json::next<encoding::Uuid>(reader); }, {}},
        {"event", [&] { read.event = json::next<encoding::Uuid>(reader); }, {}},
        {"epoch", [&] { read.epoch = json::next<std::uint64_t>(reader); }, {}},
        {"sequence", [&] { read.sequence = json::next<std::uint64_t>(reader); }, {}},
        {"domain", [&] { domain = json::next<std::uint8_t>(reader); }, {}},
        {"issuedAt", [&] { read.issuedAt = json::next<std::uint64_t>(reader); }, {}},
        {"expiresAt", [&] { read.expiresAt = json::next<std::uint64_t>(reader); }, {}},
        {"ciphertext", [&] { read.ciphertext = json::next<Bytes>(reader); }, {}},
        {"signature", [&] { read.signature = json::next<Bytes>(reader); }, {}},
    };
    json::readFields(reader, fields);
    for (const auto& field : fields) {
      field.member.require();
      if (field.key == "domain") {
        const auto known = syncDomainFromRaw(domain);
        if (!known) fail(json::JsonError::invalidValue);
        read.domain = *known;
      }
    }
    return read;
  });
  envelope.header();
  if (envelope.signature.size() != crypto::kEd25519SignatureSize || envelope.ciphertext.size() < tagSize) {
    fail(SyncSecurityError::invalidEnvelope);
  }
  return envelope;
}

}  // namespace quillix
