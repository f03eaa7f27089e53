#include "kit/identity/pairing/device_invitation.h"

#include <algorithm>

#include "kit/identity/pairing/pairing_error.h"
#include "kit/identity/pairing/pairing_link.h"
#include "kit/relay/endpoint_rule.h"
#include "platform/encoding/base64.h"
#include "platform/encoding/encoding_error.h"
#include "platform/failure.h"
#include "platform/json/json_error.h"
#include "platform/json/json_read.h"
#include "platform/url/url_error.h"

namespace quillix {
namespace {

constexpr std::string_view joinHost = "join";
constexpr std::size_t ownerKeySize = 32;

void requireShape(const DeviceInvitation& invitation) {
  if (invitation.version != 1 || invitation.anchor.ownerPublic.size() != ownerKeySize) fail(PairingError::malformed);
}

// Back from the URL-safe alphabet, padded to a multiple of four, then
// strictly standard Base64.
Bytes fromLinkBase64(std::string text) {
  std::replace(text.begin(), text.end(), '-', '+');
  std::replace(text.begin(), text.end(), '_', '/');
  text.append((4 - text.size() % 4) % 4, '=');
  try {
    return encoding::fromBase64(text);
  } catch (const Failure<encoding::EncodingError>&) {
    fail(PairingError::malformed);
  }
}

}  // namespace

Url DeviceInvitation::link(bool allowLoopbackHTTP) const {
  requireRelayEndpoint(endpoint, allowLoopbackHTTP);
  requireShape(*this);
  const std::string json = json::write(toJson());
  if (json.size() > maximumJsonBytes) fail(PairingError::malformed);
  return pairingLink(joinHost, encoding::base64Url(bytesOf(json)));
}

DeviceInvitation DeviceInvitation::decode(std::string_view link, bool allowLoopbackHTTP) {
  const std::string data = pairingLinkData(link, joinHost);
  if (data.size() > maximumLinkData) fail(PairingError::malformed);
  const Bytes json = fromLinkBase64(data);
  if (json.size() > maximumJsonBytes) fail(PairingError::malformed);
  DeviceInvitation invitation = fromJson(json::parse(json));
  requireShape(invitation);
  requireRelayEndpoint(invitation.endpoint, allowLoopbackHTTP);
  return invitation;
}

json::Value DeviceInvitation::toJson() const {
  return json::Value{{"version", version}, {"endpoint", endpoint.text()}, {"anchor", anchor.toJson()}};
}

DeviceInvitation DeviceInvitation::fromJson(const json::Value& value) {
  const auto version = json::read<std::uint8_t>(value, "version");
  const auto endpointText = json::read<std::string>(value, "endpoint");
  MembershipAnchor anchor = MembershipAnchor::fromJson(json::member(value, "anchor"));
  Url endpoint;
  try {
    endpoint = Url::parse(endpointText);
  } catch (const Failure<UrlError>&) {
    fail(json::JsonError::invalidValue);
  }
  DeviceInvitation invitation(std::move(endpoint), std::move(anchor));
  invitation.version = version;
  return invitation;
}

}  // namespace quillix
