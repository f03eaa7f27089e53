#pragma once

#include <string>

#include "kit/identity/device_identity.h"
#include "kit/identity/membership/membership_anchor.h"
#include "kit/identity/membership/signed_membership.h"
#include "platform/encoding/uuid.h"
#include "platform/url/url.h"

namespace quillix {

// Where the activity archive reaches the device group, and as whom: what
// may be shown or kept without the device's keys.
struct ActivityArchiveConnection {
  Url relayEndpoint;
  encoding::Uuid group;
  encoding::Uuid device;
  MembershipAnchor anchor;
  SignedMembership membership;
  std::string personalEpoch;
};

// The connection with the identity that signs the archive's requests.
struct ActivityArchiveLiveConnection {
  ActivityArchiveConnection publicConnection;
  DeviceIdentity identity;
};

}  // namespace quillix
