#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/bytes.h"
#include "platform/encoding/uuid.h"
#include "platform/json/json.h"

namespace quillix {

class DeviceIdentity;

inline constexpr std::size_t kRecencyRequestBodyLimit = 3'145'728;

// One call to the recency service: the operation's JSON body as opaque
// bytes, signed by the sending device over the canonical form, which holds
// the body's SHA-256 rather than the body.
struct SignedRecencyRequest {
  std::uint8_t version = 1;
  encoding::Uuid group;
  encoding::Uuid sender;
  encoding::Uuid nonce;
  std::uint64_t issuedAt = 0;
  std::uint8_t operation = 0;
  Bytes body;
  Bytes signature;

  // Sender = the identity's device, a fresh nonce, signed with its device key.
  static SignedRecencyRequest sign(const encoding::Uuid& group, const DeviceIdentity& identity, std::uint8_t operation,
                                   ByteView body, std::uint64_t now);

  // The 117 signed bytes; `invalidWire` for another version, an operation
  // outside 1…3 or a body over 3,145,728 bytes.
  Bytes canonical() const;
  // The JSON form, after checking the canonical form.
  std::string encoded() const;

  json::Value toJson() const;
  // All eight keys with their types (`JsonError`); nothing else is checked.
  static SignedRecencyRequest fromJson(const json::Value& value);

  friend bool operator==(const SignedRecencyRequest&, const SignedRecencyRequest&) = default;
};

}  // namespace quillix
