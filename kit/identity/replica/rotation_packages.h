#pragma once

#include <cstdint>

#include "kit/identity/device_identity.h"
#include "kit/identity/pairing/group_setup.h"
#include "kit/identity/pairing/wrapped_group_key.h"
#include "platform/encoding/uuid.h"

namespace quillix::replica {

// now + the rotation lifetime; Failure<ReplicaStoreError>(corrupt) when that
// would not fit a stored time, before any package is made.
std::uint64_t rotationExpiry(std::uint64_t now);

// `setup`'s key sealed for `device` with the zero context, issued by `owner`
// at `now` and valid until `expiresAt`.
WrappedGroupKey rotationPackage(const GroupSetup& setup, const encoding::Uuid& device, const DeviceIdentity& owner,
                                std::uint64_t now, std::uint64_t expiresAt);

}  // namespace quillix::replica
