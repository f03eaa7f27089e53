#include "kit/identity/membership/group_member.h"

#include "kit/identity/device_identity.h"
#include "platform/encoding/base64.h"
#include "platform/json/json_read.h"

namespace quillix {

GroupMember::GroupMember(encoding::Uuid device_, Bytes signingPublic_, Bytes exchangePublic_,
                         DevicePermissions permissions_)
    : device(device_),
      signingPublic(std::move(signingPublic_)),
      exchangePublic(std::move(exchangePublic_)),
      permissions(permissions_) {}

GroupMember::GroupMember(const DeviceIdentity& identity, DevicePermissions permissions_)
    : GroupMember(identity.device(), identity.signingKey().publicKey().raw(), identity.exchangeKey().publicKey().raw(),
                  permissions_) {}

json::Value GroupMember::toJson() const {
  return {{"device", device.text()},
          {"signingPublic", encoding::base64(signingPublic)},
          {"exchangePublic", encoding::base64(exchangePublic)},
          {"permissions", permissions.rawValue}};
}

GroupMember GroupMember::fromJson(const json::Value& value) {
  return {json::read<encoding::Uuid>(value, "device"), json::read<Bytes>(value, "signingPublic"),
          json::read<Bytes>(value, "exchangePublic"), DevicePermissions(json::read<std::uint8_t>(value, "permissions"))};
}

}  // namespace quillix
