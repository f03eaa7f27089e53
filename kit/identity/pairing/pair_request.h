#pragma once

#include <cstdint>

#include "kit/identity/membership/group_member.h"
#include "platform/bytes.h"
#include "platform/encoding/uuid.h"
#include "platform/json/json.h"
#include "platform/json/json_members.h"

namespace quillix {

class DeviceIdentity;

// A joining device's signed request to be admitted to a group. Its digest is
// the context of the challenge and of the pairing package made for it.
struct PairRequest {
  static constexpr std::size_t maximumEncodedBytes = 4096;
  static constexpr std::uint64_t longestLifetime = 600;

  std::uint8_t version = 1;
  encoding::Uuid session;
  GroupMember member{encoding::Uuid(), {}, {}, DevicePermissions()};
  Bytes challenge;
  std::uint64_t issuedAt = 0;
  std::uint64_t expiresAt = 0;
  Bytes signature;

  // A fresh request of `identity`, valid for 600 s from `now`.
  static PairRequest create(const DeviceIdentity& identity, std::uint64_t now);

  // The signed bytes, after the shape checks (Failure<PairingError>(malformed)).
  // The permissions must be all, yet are not written.
  Bytes canonical() const;
  // Shape, then time (expired), then signature (invalidSignature).
  void validate(std::uint64_t now) const;
  // SHA-256 of the canonical bytes.
  Bytes digest() const;

  // JSON after the canonical checks; neither direction checks time or
  // signature. decode refuses more than maximumEncodedBytes before parsing.
  Bytes encoded() const;
  static PairRequest decode(ByteView bytes);
  // The JSON object; fromJson checks the types only.
  json::Value toJson() const;
  static PairRequest fromJson(const json::Value& value);
  // The members fromJson reads: a reader of a larger text builds only these.
  static const json::Kept readMembers[7];
};

inline constexpr json::Kept PairRequest::readMembers[7] = {
    {"version"}, {"session"}, {"member", json::Kept::object, GroupMember::readMembers}, {"challenge"}, {"issuedAt"},
    {"expiresAt"}, {"signature"}};

}  // namespace quillix
