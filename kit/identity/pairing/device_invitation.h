#pragma once

#include <cstdint>
#include <string_view>

#include "kit/identity/membership/membership_anchor.h"
#include "platform/bytes.h"
#include "platform/json/json.h"
#include "platform/json/json_members.h"
#include "platform/url/url.h"

namespace quillix {

// What a joining device learns first: where the group's relay is and which
// group and owner key to trust. Checked the same way when written and read.
struct DeviceInvitation {
  static constexpr std::size_t maximumJsonBytes = 4096;
  static constexpr std::size_t maximumLinkData = 5500;

  std::uint8_t version = 1;
  Url endpoint;
  MembershipAnchor anchor;

  DeviceInvitation(Url endpoint, MembershipAnchor anchor) : endpoint(std::move(endpoint)), anchor(std::move(anchor)) {}

  // The join link "quillix://join?data=…" with the JSON in URL-safe Base64
  // without padding. The endpoint rule comes first
  // (RelayClientError::invalidEndpoint), then version 1, a 32-byte owner
  // key and at most 4,096 bytes of JSON (PairingError::malformed).
  Url link(bool allowLoopbackHTTP) const;
  // Reads a join link with the same checks; the "data" value may also be
  // standard Base64, padded or not. JSON errors pass through unchanged.
  static DeviceInvitation decode(std::string_view link, bool allowLoopbackHTTP);

  // Types only; an endpoint that is no URL is JsonError::invalidValue.
  json::Value toJson() const;
  static DeviceInvitation fromJson(const json::Value& value);
  // The members fromJson reads: a reader of a larger text builds only these.
  static const json::Kept readMembers[3];

  friend bool operator==(const DeviceInvitation&, const DeviceInvitation&) = default;
};

inline constexpr json::Kept DeviceInvitation::readMembers[3] = {
    {"version"}, {"endpoint"}, {"anchor", json::Kept::object, MembershipAnchor::readMembers}};

}  // namespace quillix
