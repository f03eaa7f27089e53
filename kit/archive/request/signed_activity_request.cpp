#include "kit/archive/request/signed_activity_request.h"

#include <string_view>

#include "kit/archive/activity_error.h"
#include "kit/relay/signed_request_form.h"
#include "platform/json/json_error.h"
#include "platform/json/json_read.h"

namespace quillix {
namespace {

constexpr std::string_view kTag = "Quillix/activity-request/v1";

}  // namespace

SignedActivityRequest SignedActivityRequest::sign(const encoding::Uuid& group, const ActivityRequestSigner& signer,
                                                  ActivityOperation operation, ByteView body, std::uint64_t now) {
  SignedActivityRequest request{1, group, signer.device, encoding::Uuid::random(), now, operation,
                                Bytes(body.begin(), body.end()), {}};
  request.signature = signer.signingKey.sign(request.canonical());
  return request;
}

SignedActivityRequest SignedActivityRequest::sign(const encoding::Uuid& group, const DeviceIdentity& identity,
                                                  ActivityOperation operation, ByteView body, std::uint64_t now) {
  return sign(group, ActivityRequestSigner(identity), operation, body, now);
}

Bytes SignedActivityRequest::canonical() const {
  if (version != 1 || body.size() > maxBodyBytes) fail(ActivityError::eventTooLarge);
  return signed_request_form::canonical(kTag, *this, static_cast<std::uint8_t>(operation));
}

std::string SignedActivityRequest::encoded() const {
  canonical();
  return json::write(toJson());
}

json::Value SignedActivityRequest::toJson() const {
  return signed_request_form::toJson(*this, static_cast<std::uint8_t>(operation));
}

SignedActivityRequest SignedActivityRequest::fromJson(const json::Value& value) {
  json::asObject(value);
  const auto operation = activityOperationFromRaw(json::read<std::uint8_t>(value, "operation"));
  if (!operation) fail(json::JsonError::invalidValue);
  return signed_request_form::fromJson<SignedActivityRequest>(value, *operation);
}

}  // namespace quillix
