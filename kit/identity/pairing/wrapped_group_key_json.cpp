#include "kit/identity/pairing/pairing_error.h"
#include "kit/identity/pairing/wrapped_group_key.h"
#include "platform/encoding/base64.h"
#include "platform/failure.h"
#include "platform/json/json_error.h"
#include "platform/json/json_read.h"

namespace quillix {

json::Value WrappedGroupKey::toJson() const {
  return {{"version", version},
          {"purpose", static_cast<std::uint8_t>(purpose)},
          {"recipient", recipient.text()},
          {"ephemeralPublic", encoding::base64(ephemeralPublic)},
          {"context", encoding::base64(context)},
          {"membership", membership.toJson()},
          {"issuedAt", issuedAt},
          {"expiresAt", expiresAt},
          {"sealedKey", encoding::base64(sealedKey)},
          {"signature", encoding::base64(signature)}};
}

WrappedGroupKey WrappedGroupKey::fromJson(const json::Value& value) {
  WrappedGroupKey package;
  package.version = json::read<std::uint8_t>(value, "version");
  const auto purpose = json::read<std::uint8_t>(value, "purpose");
  if (purpose != static_cast<std::uint8_t>(WrappedKeyPurpose::pairing) &&
      purpose != static_cast<std::uint8_t>(WrappedKeyPurpose::rotation)) {
    fail(json::JsonError::invalidValue);
  }
  package.purpose = static_cast<WrappedKeyPurpose>(purpose);
  package.recipient = json::read<encoding::Uuid>(value, "recipient");
  package.ephemeralPublic = json::read<Bytes>(value, "ephemeralPublic");
  package.context = json::read<Bytes>(value, "context");
  package.membership = SignedMembership::fromJson(json::member(value, "membership"));
  package.issuedAt = json::read<std::uint64_t>(value, "issuedAt");
  package.expiresAt = json::read<std::uint64_t>(value, "expiresAt");
  package.sealedKey = json::read<Bytes>(value, "sealedKey");
  package.signature = json::read<Bytes>(value, "signature");
  return package;
}

Bytes WrappedGroupKey::encoded() const {
  header();
  return bytesOf(json::write(toJson()));
}

WrappedGroupKey WrappedGroupKey::decode(ByteView bytes) {
  if (bytes.size() > maximumEncodedBytes) fail(PairingError::malformed);
  WrappedGroupKey package = fromJson(json::parse(bytes));
  package.header();
  return package;
}

}  // namespace quillix
