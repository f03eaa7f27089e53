#include "kit/identity/replica/rotation_packages.h"

#include "kit/identity/replica/replica_store_error.h"
#include "platform/failure.h"

namespace quillix::replica {
namespace {

constexpr std::uint64_t largestTime = 9'223'372'036'854'775'807;

}  // namespace

std::uint64_t rotationExpiry(std::uint64_t now) {
  if (now > largestTime - WrappedGroupKey::longestRotationLifetime) fail(ReplicaStoreError::corrupt);
  return now + WrappedGroupKey::longestRotationLifetime;
}

WrappedGroupKey rotationPackage(const GroupSetup& setup, const encoding::Uuid& device, const DeviceIdentity& owner,
                                std::uint64_t now, std::uint64_t expiresAt) {
  const Bytes zeroContext(32, 0);
  return WrappedGroupKey::seal(setup, device, zeroContext, owner, now, expiresAt).package;
}

}  // namespace quillix::replica
