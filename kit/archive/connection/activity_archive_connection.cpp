#include "kit/archive/connection/activity_archive_connection.h"

#include "kit/archive/activity_error.h"
#include "platform/json/json_error.h"
#include "platform/json/json_read.h"
#include "platform/url/url_error.h"

namespace quillix {

VerifiedMembership ActivityArchiveConnection::verified(const std::string& currentEpoch) const {
  if (group != anchor.group || group != membership.group || personalEpoch != currentEpoch) {
    fail(ActivityError::staleAuthorization);
  }
  VerifiedMembership verifiedMembership = anchor.verify(membership);
  verifiedMembership.member(device);
  return verifiedMembership;
}

json::Value ActivityArchiveConnection::toJson() const {
  return {{"relayEndpoint", relayEndpoint.text()}, {"group", group.text()},
          {"device", device.text()},               {"anchor", anchor.toJson()},
          {"membership", membership.toJson()},     {"personalEpoch", personalEpoch}};
}

ActivityArchiveConnection ActivityArchiveConnection::fromJson(const json::Value& value) {
  json::asObject(value);
  Url endpoint = [&] {
    try {
      return Url::parse(json::read<std::string>(value, "relayEndpoint"));
    } catch (const Failure<UrlError>&) {
      fail(json::JsonError::invalidValue);
    }
  }();
  return {std::move(endpoint),
          json::read<encoding::Uuid>(value, "group"),
          json::read<encoding::Uuid>(value, "device"),
          MembershipAnchor::fromJson(json::member(value, "anchor")),
          SignedMembership::fromJson(json::member(value, "membership")),
          json::read<std::string>(value, "personalEpoch")};
}

}  // namespace quillix
