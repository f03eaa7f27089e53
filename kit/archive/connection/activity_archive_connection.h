#pragma once

#include <string>

#include "kit/identity/device_identity.h"
#include "kit/identity/membership/membership_anchor.h"
#include "kit/identity/membership/signed_membership.h"
#include "kit/identity/membership/verified_membership.h"
#include "platform/bytes.h"
#include "platform/encoding/uuid.h"
#include "platform/json/json.h"
#include "platform/url/url.h"

namespace quillix {

// Which group and device the archive belongs to, with the membership that
// proves it. Trusted only through `verified`.
struct ActivityArchiveConnection {
  Url relayEndpoint;
  encoding::Uuid group;
  encoding::Uuid device;
  MembershipAnchor anchor;
  SignedMembership membership;
  std::string personalEpoch;  // the personal-data epoch when it was made

  // `staleAuthorization` when the groups differ or `personalEpoch` is not
  // `currentEpoch`; then the membership verified against the anchor, which
  // must list `device` (`MembershipError` passes through).
  VerifiedMembership verified(const std::string& currentEpoch) const;

  // The six keys, all required, unknown ones ignored; anchor and membership
  // in their own forms.
  json::Value toJson() const;
  static ActivityArchiveConnection fromJson(const json::Value& value);
};

// A connection and this device's identity; kept in memory only.
struct ActivityArchiveLiveConnection {
  ActivityArchiveConnection publicConnection;
  DeviceIdentity identity;
};

}  // namespace quillix
