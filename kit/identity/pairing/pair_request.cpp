#include "kit/identity/pairing/pair_request.h"

#include <string_view>

#include "kit/identity/device_identity.h"
#include "kit/identity/pairing/pairing_error.h"
#include "kit/identity/pairing/pairing_times.h"
#include "platform/crypto/ed25519.h"
#include "platform/crypto/random.h"
#include "platform/crypto/sha256.h"
#include "platform/encoding/base64.h"
#include "platform/encoding/big_endian.h"
#include "platform/failure.h"
#include "platform/json/json_read.h"

namespace quillix {
namespace {

constexpr std::string_view label = "Quillix/pair-request/v1";
constexpr std::size_t keySize = 32;

}  // namespace

PairRequest PairRequest::create(const DeviceIdentity& identity, std::uint64_t now) {
  PairRequest request;
  request.expiresAt = pairing::pairingExpiry(now);
  request.issuedAt = now;
  request.challenge = crypto::randomBytes(keySize);
  request.session = encoding::Uuid::random();
  request.member = GroupMember(identity, DevicePermissions::all);
  request.signature = identity.signingKey().sign(request.canonical());
  return request;
}

Bytes PairRequest::canonical() const {
  if (version != 1 || member.signingPublic.size() != keySize || member.exchangePublic.size() != keySize ||
      member.permissions != DevicePermissions::all || challenge.size() != keySize || issuedAt >= expiresAt ||
      expiresAt - issuedAt > longestLifetime) {
    fail(PairingError::malformed);
  }
  Bytes out(label.begin(), label.end());
  out.push_back(0);
  out.push_back(version);
  session.appendTo(out);
  member.device.appendTo(out);
  out.insert(out.end(), member.signingPublic.begin(), member.signingPublic.end());
  out.insert(out.end(), member.exchangePublic.begin(), member.exchangePublic.end());
  out.insert(out.end(), challenge.begin(), challenge.end());
  encoding::appendBigEndian(out, issuedAt);
  encoding::appendBigEndian(out, expiresAt);
  return out;
}

void PairRequest::validate(std::uint64_t now) const {
  const Bytes bytes = canonical();
  if (!pairing::isValidAt(now, issuedAt, expiresAt)) fail(PairingError::expired);
  const auto key = crypto::Ed25519PublicKey::fromRaw(member.signingPublic);
  if (signature.size() != crypto::kEd25519SignatureSize || !key.isValidSignature(signature, bytes)) {
    fail(PairingError::invalidSignature);
  }
}

Bytes PairRequest::digest() const { return crypto::sha256(canonical()); }

Bytes PairRequest::encoded() const {
  canonical();
  return bytesOf(json::write(toJson()));
}

json::Value PairRequest::toJson() const {
  return json::Value{{"version", version},
                     {"session", session.text()},
                     {"member", member.toJson()},
                     {"challenge", encoding::base64(challenge)},
                     {"issuedAt", issuedAt},
                     {"expiresAt", expiresAt},
                     {"signature", encoding::base64(signature)}};
}

PairRequest PairRequest::decode(ByteView bytes) {
  if (bytes.size() > maximumEncodedBytes) fail(PairingError::malformed);
  PairRequest request = fromJson(json::parse(bytes));
  request.canonical();
  return request;
}

PairRequest PairRequest::fromJson(const json::Value& value) {
  PairRequest request;
  request.version = json::read<std::uint8_t>(value, "version");
  request.session = json::read<encoding::Uuid>(value, "session");
  request.member = GroupMember::fromJson(json::member(value, "member"));
  request.challenge = json::read<Bytes>(value, "challenge");
  request.issuedAt = json::read<std::uint64_t>(value, "issuedAt");
  request.expiresAt = json::read<std::uint64_t>(value, "expiresAt");
  request.signature = json::read<Bytes>(value, "signature");
  return request;
}

}  // namespace quillix
