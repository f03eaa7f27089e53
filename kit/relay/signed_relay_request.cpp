#include "kit/relay/signed_relay_request.h"

#include <string_view>

#include "kit/identity/envelope/sync_security_error.h"
#include "platform/crypto/sha256.h"
#include "platform/encoding/base64.h"
#include "platform/encoding/big_endian.h"
#include "platform/failure.h"
#include "platform/json/json_error.h"
#include "platform/json/json_read.h"

namespace quillix {
namespace {

constexpr std::string_view kTag = "Quillix/relay-request/v1";

}  // namespace

SignedRelayRequest SignedRelayRequest::sign(const encoding::Uuid& group, const DeviceIdentity& identity,
                                            RelayOperation operation, ByteView body, std::uint64_t now) {
  return sign(group, identity.device(), identity.signingKey(), operation, body, now);
}

SignedRelayRequest SignedRelayRequest::sign(const encoding::Uuid& group, const encoding::Uuid& sender,
                                            const crypto::Ed25519PrivateKey& signingKey, RelayOperation operation,
                                            ByteView body, std::uint64_t now) {
  SignedRelayRequest request{1, group, sender, encoding::Uuid::random(), now, operation,
                             Bytes(body.begin(), body.end()), {}};
  request.signature = signingKey.sign(request.canonical());
  return request;
}

Bytes SignedRelayRequest::canonical() const {
  if (version != 1 || body.size() > kSignedRelayRequestBodyLimit) fail(SyncSecurityError::invalidEnvelope);
  Bytes out(kTag.begin(), kTag.end());
  out.push_back(0x00);
  out.push_back(0x01);
  group.appendTo(out);
  sender.appendTo(out);
  nonce.appendTo(out);
  encoding::appendBigEndian(out, issuedAt);
  out.push_back(static_cast<std::uint8_t>(operation));
  const Bytes digest = crypto::sha256(body);
  out.insert(out.end(), digest.begin(), digest.end());
  return out;
}

std::string SignedRelayRequest::encoded() const {
  canonical();
  return json::write(toJson());
}

json::Value SignedRelayRequest::toJson() const {
  return {{"version", version},
          {"group", group.text()},
          {"sender", sender.text()},
          {"nonce", nonce.text()},
          {"issuedAt", issuedAt},
          {"operation", static_cast<std::uint8_t>(operation)},
          {"body", encoding::base64(body)},
          {"signature", encoding::base64(signature)}};
}

SignedRelayRequest SignedRelayRequest::fromJson(const json::Value& value) {
  json::asObject(value);
  const auto operation = relayOperationFromRaw(json::read<std::uint8_t>(value, "operation"));
  if (!operation) fail(json::JsonError::invalidValue);
  return SignedRelayRequest{json::read<std::uint8_t>(value, "version"),
                            json::read<encoding::Uuid>(value, "group"),
                            json::read<encoding::Uuid>(value, "sender"),
                            json::read<encoding::Uuid>(value, "nonce"),
                            json::read<std::uint64_t>(value, "issuedAt"),
                            *operation,
                            json::read<Bytes>(value, "body"),
                            json::read<Bytes>(value, "signature")};
}

}  // namespace quillix
