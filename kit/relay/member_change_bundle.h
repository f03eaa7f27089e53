#pragma once

#include <optional>
#include <vector>

#include "kit/identity/membership/signed_membership.h"
#include "kit/identity/pairing/wrapped_group_key.h"

namespace quillix {

// A member change as the managing device made it: the new statement, one
// rotation package for every other listed device, and this device's own
// package when it stays listed (that one never leaves the device).
struct MemberChangeBundle {
  SignedMembership membership;
  std::vector<WrappedGroupKey> packages;
  std::optional<WrappedGroupKey> localPackage;
};

}  // namespace quillix
