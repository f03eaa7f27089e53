#include "kit/learningsync/signed_recency_request.h"

#include <string_view>

#include "kit/identity/device_identity.h"
#include "kit/learningsync/recent_learning_sync_error.h"
#include "kit/learningsync/recency_operation.h"
#include "kit/relay/signed_request_form.h"
#include "platform/json/json_read.h"

namespace quillix {
namespace {

constexpr std::string_view kTag = "Quillix/recency-request/v1";

}  // namespace

SignedRecencyRequest SignedRecencyRequest::sign(const encoding::Uuid& group, const DeviceIdentity& identity,
                                                std::uint8_t operation, ByteView body, std::uint64_t now) {
  SignedRecencyRequest request{
      1, group, identity.device(), encoding::Uuid::random(), now, operation, Bytes(body.begin(), body.end()), {}};
  request.signature = identity.signingKey().sign(request.canonical());
  return request;
}

Bytes SignedRecencyRequest::canonical() const {
  if (version != 1 || operation < RecencyOperation::hello || operation > RecencyOperation::pull ||
      body.size() > kRecencyRequestBodyLimit) {
    fail(RecentLearningSyncError::invalidWire);
  }
  return signed_request_form::canonical(kTag, *this, operation);
}

std::string SignedRecencyRequest::encoded() const {
  canonical();
  return json::write(toJson());
}

json::Value SignedRecencyRequest::toJson() const { return signed_request_form::toJson(*this, operation); }

SignedRecencyRequest SignedRecencyRequest::fromJson(const json::Value& value) {
  json::asObject(value);
  return signed_request_form::fromJson<SignedRecencyRequest>(value, json::read<std::uint8_t>(value, "operation"));
}

}  // namespace quillix
