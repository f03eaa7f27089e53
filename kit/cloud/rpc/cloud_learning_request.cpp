#include "kit/cloud/rpc/cloud_learning_request.h"

#include <string_view>

#include "kit/cloud/rpc/cloud_learning_error.h"
#include "platform/crypto/sha256.h"
#include "platform/encoding/base64.h"
#include "platform/encoding/big_endian.h"
#include "platform/json/json_read.h"

namespace quillix {
namespace {

constexpr std::string_view kTag = "Quillix/cloud-learning-request/v1";

}  // namespace

CloudLearningRequest::CloudLearningRequest(std::uint8_t version, const encoding::Uuid& group,
                                           const encoding::Uuid& sender, const encoding::Uuid& nonce,
                                           std::uint64_t issuedAt, std::uint8_t operation, Bytes body,
                                           Bytes signature)
    : version_(version),
      group_(group),
      sender_(sender),
      nonce_(nonce),
      issuedAt_(issuedAt),
      operation_(operation),
      body_(std::move(body)),
      signature_(std::move(signature)) {}

CloudLearningRequest CloudLearningRequest::sign(const encoding::Uuid& group, const DeviceIdentity& identity,
                                                std::uint8_t operation, ByteView body, std::uint64_t now) {
  CloudLearningRequest request(1, group, identity.device(), encoding::Uuid::random(), now, operation,
                               Bytes(body.begin(), body.end()), {});
  request.signature_ = identity.signingKey().sign(request.canonical());
  return request;
}

Bytes CloudLearningRequest::canonical() const {
  if (version_ != 1) fail(CloudLearningError::invalid);
  if (operation_ < 1 || operation_ > 9) fail(CloudLearningError::invalid);
  if (body_.size() > kCloudLearningBodyLimit) fail(CloudLearningError::invalid);
  Bytes out(kTag.begin(), kTag.end());
  out.push_back(0x00);
  out.push_back(0x01);
  group_.appendTo(out);
  sender_.appendTo(out);
  nonce_.appendTo(out);
  encoding::appendBigEndian(out, issuedAt_);
  out.push_back(operation_);
  const Bytes digest = crypto::sha256(body_);
  out.insert(out.end(), digest.begin(), digest.end());
  return out;
}

json::Value CloudLearningRequest::toJson() const {
  return {{"version", version_},
          {"group", group_.text()},
          {"sender", sender_.text()},
          {"nonce", nonce_.text()},
          {"issuedAt", issuedAt_},
          {"operation", operation_},
          {"body", encoding::base64(body_)},
          {"signature", encoding::base64(signature_)}};
}

CloudLearningRequest CloudLearningRequest::fromJson(const json::Value& value) {
  json::asObject(value);
  return CloudLearningRequest(json::read<std::uint8_t>(value, "version"), json::read<encoding::Uuid>(value, "group"),
                              json::read<encoding::Uuid>(value, "sender"), json::read<encoding::Uuid>(value, "nonce"),
                              json::read<std::uint64_t>(value, "issuedAt"),
                              json::read<std::uint8_t>(value, "operation"), json::read<Bytes>(value, "body"),
                              json::read<Bytes>(value, "signature"));
}

}  // namespace quillix
