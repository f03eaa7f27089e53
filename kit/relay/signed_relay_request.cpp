#include "kit/relay/signed_relay_request.h"

#include <string_view>

#include "kit/identity/envelope/sync_security_error.h"
#include "kit/relay/signed_request_form.h"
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
  return signed_request_form::canonical(kTag, *this, static_cast<std::uint8_t>(operation));
}

std::string SignedRelayRequest::encoded() const {
  canonical();
  return json::write(toJson());
}

json::Value SignedRelayRequest::toJson() const {
  return signed_request_form::toJson(*this, static_cast<std::uint8_t>(operation));
}

SignedRelayRequest SignedRelayRequest::fromJson(const json::Value& value) {
  json::asObject(value);
  const auto operation = relayOperationFromRaw(json::read<std::uint8_t>(value, "operation"));
  if (!operation) fail(json::JsonError::invalidValue);
  return signed_request_form::fromJson<SignedRelayRequest>(value, *operation);
}

}  // namespace quillix
