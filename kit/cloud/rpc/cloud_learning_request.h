#pragma once

#include <cstdint>

#include "kit/identity/device_identity.h"
#include "platform/bytes.h"
#include "platform/encoding/uuid.h"
#include "platform/json/json.h"

namespace quillix {

inline constexpr std::size_t kCloudLearningBodyLimit = 524288;

// One signed call of the cloud learning service: the operation's JSON body
// as opaque bytes and this device's Ed25519 signature over the canonical
// bytes, which bind group, sender, nonce, issue time, operation and the
// body's digest. The service authenticates the call by the signature alone.
class CloudLearningRequest {
 public:
  CloudLearningRequest(std::uint8_t version, const encoding::Uuid& group, const encoding::Uuid& sender,
                       const encoding::Uuid& nonce, std::uint64_t issuedAt, std::uint8_t operation, Bytes body,
                       Bytes signature);

  // A fresh random nonce, sender = the identity's device, signed with its key.
  // `CloudLearningError::invalid` from `canonical()`, before any signing.
  static CloudLearningRequest sign(const encoding::Uuid& group, const DeviceIdentity& identity,
                                   std::uint8_t operation, ByteView body, std::uint64_t now);

  std::uint8_t version() const { return version_; }
  const encoding::Uuid& group() const { return group_; }
  const encoding::Uuid& sender() const { return sender_; }
  const encoding::Uuid& nonce() const { return nonce_; }
  std::uint64_t issuedAt() const { return issuedAt_; }
  std::uint8_t operation() const { return operation_; }
  const Bytes& body() const { return body_; }
  const Bytes& signature() const { return signature_; }

  // The one validation: version 1, operation 1…9, body at most 524,288
  // bytes, else `CloudLearningError::invalid`. The signature is no part of it.
  Bytes canonical() const;

  // Eight keys; UUIDs upper case, body and signature standard Base64.
  json::Value toJson() const;
  // Checks the JSON shape only (keys, types, ranges), with the JSON layer's
  // errors; `canonical()` judges the rest.
  static CloudLearningRequest fromJson(const json::Value& value);

 private:
  std::uint8_t version_;
  encoding::Uuid group_;
  encoding::Uuid sender_;
  encoding::Uuid nonce_;
  std::uint64_t issuedAt_;
  std::uint8_t operation_;
  Bytes body_;
  Bytes signature_;
};

}  // namespace quillix
