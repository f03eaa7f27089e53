#include "kit/learningsync/signed_recency_request.h"

#include <string_view>

#include "kit/identity/device_identity.h"
#include "kit/learningsync/recent_learning_sync_error.h"
#include "kit/learningsync/recency_operation.h"
#include "platform/crypto/sha256.h"
#include "platform/encoding/base64.h"
#include "platform/encoding/big_endian.h"
#include "platform/json/json_read.h"

namespace quillix {
namespace {

constexpr std::string_view kTag = "Quillix/recency-request/v1";

}  // namespace

SignedRecencyRequest SignedRecencyRequest::sign(const encoding::Uuid& group, const DeviceIdentity& identity,
                                                std::uint8_t operation, ByteView body, std::uint64_t now) {
  SignedRecencyRequest request{1,   group,     identity.device(), encoding::Uuid::random(), now, operation,
                               Bytes(body.begin(), body.end()), {}};
  request.signature = identity.signingKey().sign(request.canonical());
  return request;
}

Bytes SignedRecencyRequest::canonical() const {
  if (version != 1 || operation < RecencyOperation::hello || operation > RecencyOperation::pull ||
      body.size() > kRecencyRequestBodyLimit) {
    fail(RecentLearningSyncError::invalidWire);
  }
  Bytes out(kTag.begin(), kTag.end());
  out.push_back(0x00);
  out.push_back(0x01);
  group.appendTo(out);
  sender.appendTo(out);
  nonce.appendTo(out);
  encoding::appendBigEndian(out, issuedAt);
  out.push_back(operation);
  const Bytes digest = crypto::sha256(body);
  out.insert(out.end(), digest.begin(), digest.end());
  return out;
}

std::string SignedRecencyRequest::encoded() const {
  canonical();
  return json::write(toJson());
}

json::Value SignedRecencyRequest::toJson() const {
  return {{"version", version},
          {"group", group.text()},
          {"sender", sender.text()},
          {"nonce", nonce.text()},
          {"issuedAt", issuedAt},
          {"operation", operation},
          {"body", encoding::base64(body)},
          {"signature", encoding::base64(signature)}};
}

SignedRecencyRequest SignedRecencyRequest::fromJson(const json::Value& value) {
  json::asObject(value);
  return SignedRecencyRequest{json::read<std::uint8_t>(value, "version"),
                              json::read<encoding::Uuid>(value, "group"),
                              json::read<encoding::Uuid>(value, "sender"),
                              json::read<encoding::Uuid>(value, "nonce"),
                              json::read<std::uint64_t>(value, "issuedAt"),
                              json::read<std::uint8_t>(value, "operation"),
                              json::read<Bytes>(value, "body"),
                              json::read<Bytes>(value, "signature")};
}

}  // namespace quillix
