#pragma once

#include <cstdint>
#include <string>

#include "kit/archive/request/activity_operation.h"
#include "kit/archive/request/activity_request_signer.h"
#include "kit/identity/device_identity.h"
#include "platform/bytes.h"
#include "platform/encoding/uuid.h"
#include "platform/json/json.h"

namespace quillix {

// One call to the archive server: an operation and its JSON body, signed by
// a device key over the canonical bytes.
struct SignedActivityRequest {
  static constexpr std::size_t maxBodyBytes = 524'288;

  std::uint8_t version = 1;
  encoding::Uuid group;
  encoding::Uuid sender;
  encoding::Uuid nonce;
  std::uint64_t issuedAt = 0;
  ActivityOperation operation = ActivityOperation::status;
  Bytes body;
  Bytes signature;

  // Sender = the signer's device, a fresh random nonce, issued at `now`.
  static SignedActivityRequest sign(const encoding::Uuid& group, const ActivityRequestSigner& signer,
                                    ActivityOperation operation, ByteView body, std::uint64_t now);
  static SignedActivityRequest sign(const encoding::Uuid& group, const DeviceIdentity& identity,
                                    ActivityOperation operation, ByteView body, std::uint64_t now);

  // The signed bytes; `eventTooLarge` for another version or a body over
  // maxBodyBytes.
  Bytes canonical() const;
  // The JSON form ("/" unescaped), after checking the canonical form.
  std::string encoded() const;

  json::Value toJson() const;
  // All eight keys with their types and an operation of 1…11 (`JsonError`);
  // nothing else is checked.
  static SignedActivityRequest fromJson(const json::Value& value);

  friend bool operator==(const SignedActivityRequest&, const SignedActivityRequest&) = default;
};

}  // namespace quillix
