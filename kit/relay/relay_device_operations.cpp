#include "kit/identity/membership/membership_error.h"
#include "kit/relay/relay_client.h"
#include "platform/failure.h"
#include "platform/json/json.h"

namespace quillix {

void RelayClient::registerProfile(const encoding::Uuid& group, const DeviceIdentity& identity,
                                  const std::string& kind, std::uint64_t now) const {
  const std::string body = json::write({{"kind", kind}});
  accepted(rpc(group, identity, RelayOperation::registerProfile, viewOf(body), now), std::nullopt);
}

DeviceGroupStatus RelayClient::deviceStatus(const encoding::Uuid& group, const DeviceIdentity& identity,
                                            std::uint64_t now) const {
  return DeviceGroupStatus::decode(rpc(group, identity, RelayOperation::deviceStatus, {}, now));
}

void RelayClient::setIdleDays(int days, const encoding::Uuid& group, const DeviceIdentity& identity,
                              std::uint64_t now) const {
  if (days < 1 || days > 90) fail(MembershipError::malformed);
  const std::string body = json::write({{"idleDays", days}});
  accepted(rpc(group, identity, RelayOperation::idlePolicy, viewOf(body), now), std::nullopt);
}

void RelayClient::leaveGroup(const encoding::Uuid& group, const DeviceIdentity& identity, std::uint64_t now) const {
  accepted(rpc(group, identity, RelayOperation::leaveGroup, {}, now), std::nullopt);
}

}  // namespace quillix
