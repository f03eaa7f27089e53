#pragma once

#include "kit/identity/membership/device_permissions.h"
#include "platform/bytes.h"
#include "platform/encoding/uuid.h"
#include "platform/json/json.h"
#include "platform/json/json_members.h"

namespace quillix {

class DeviceIdentity;

// One member device of a group with its public keys. Lengths are checked by
// the canonical form of the statement that lists it, not here.
struct GroupMember {
  encoding::Uuid device;
  Bytes signingPublic;   // Ed25519, raw
  Bytes exchangePublic;  // X25519, raw
  DevicePermissions permissions;

  GroupMember(encoding::Uuid device, Bytes signingPublic, Bytes exchangePublic, DevicePermissions permissions);
  GroupMember(const DeviceIdentity& identity, DevicePermissions permissions);

  json::Value toJson() const;
  static GroupMember fromJson(const json::Value& value);
  // The members fromJson reads: a reader of a larger text builds only these.
  static const json::Kept readMembers[4];

  friend bool operator==(const GroupMember&, const GroupMember&) = default;
};

inline constexpr json::Kept GroupMember::readMembers[4] = {
    {"device"}, {"signingPublic"}, {"exchangePublic"}, {"permissions"}};

}  // namespace quillix
