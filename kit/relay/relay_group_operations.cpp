#include "kit/identity/envelope/secure_envelope.h"
#include "kit/identity/membership/verified_membership.h"
#include "kit/relay/group_wire_compaction.h"
#include "kit/relay/relay_client.h"

namespace quillix {

namespace {

std::vector<std::string> groupPath(const encoding::Uuid& group, const char* leaf) {
  return {"v1", "groups", group.text(), leaf};
}

}  // namespace

void RelayClient::registerGroup(const VerifiedMembership& membership) const {
  const Bytes body = membership.statement().encoded();
  accepted(request("POST", {"v1", "groups"}, body, kRelayResponseCap), std::nullopt);
}

void RelayClient::publishMembership(const VerifiedMembership& membership) const {
  const Bytes body = membership.statement().encoded();
  accepted(request("PUT", groupPath(membership.anchor().group, "membership"), body, kRelayResponseCap),
           std::nullopt);
}

void RelayClient::push(ByteView wire) const {
  const SecureEnvelope envelope = SecureEnvelope::decode(wire);
  accepted(request("POST", groupPath(envelope.group, "events"), wire, kRelayResponseCap), envelope.event);
}

void RelayClient::publishKey(const WrappedGroupKey& package) const {
  const Bytes body = package.encoded();  // forms the header first
  accepted(request("POST", groupPath(package.membership.group, "keys"), body, kRelayResponseCap), std::nullopt);
}

void RelayClient::publishAdmission(const AdmissionBundle& bundle) const {
  const Bytes body = compactGroupWire(bundle.encoded());
  accepted(request("POST", groupPath(bundle.membership.group, "admission"), body, kRelayResponseCap),
           std::nullopt);
}

void RelayClient::publishMemberChange(const MemberChangeBundle& bundle) const {
  json::Value packages = json::Value::array();
  for (const auto& package : bundle.packages) packages.push_back(package.toJson());
  const json::Value wire{{"membership", bundle.membership.toJson()}, {"packages", std::move(packages)}};
  const Bytes body = compactGroupWire(bytesOf(json::write(wire)));
  accepted(request("POST", groupPath(bundle.membership.group, "change"), body, kRelayResponseCap), std::nullopt);
}

}  // namespace quillix
