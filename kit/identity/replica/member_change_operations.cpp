#include "kit/identity/replica/replica_store_error.h"
#include "kit/identity/replica/rotation_packages.h"
#include "kit/identity/replica/secure_replica_store.h"

namespace quillix {

MemberChangeBundle SecureReplicaStore::prepareMemberChange(const encoding::Uuid& group,
                                                           const std::vector<GroupMember>& members, std::uint64_t now) {
  const std::uint64_t expiresAt = replica::rotationExpiry(now);
  return database_.transaction([&] {
    const DeviceIdentity identity = vault_->load();
    const GroupSetup next = readGroup(group).setup().changingMembers(members, identity);
    MemberChangeBundle bundle{next.membership().statement(), {}, std::nullopt};
    for (const GroupMember& member : members) {
      WrappedGroupKey package = replica::rotationPackage(next, member.device, identity, now, expiresAt);
      if (member.device == identity.device()) {
        bundle.localPackage = std::move(package);
      } else {
        bundle.packages.push_back(std::move(package));
      }
    }
    return bundle;
  });
}

void SecureReplicaStore::applyRotation(const WrappedGroupKey& package, std::uint64_t now) {
  database_.transaction([&] {
    const GroupSetup current = readGroup(package.membership.group).setup();
    const DeviceIdentity identity = vault_->load();
    saveGroup(package.openRotation(identity, current.membership(), now));
  });
}

WrappedGroupKey SecureReplicaStore::rotationPackage(const encoding::Uuid& group, const encoding::Uuid& recipient,
                                                    std::uint64_t now) {
  const std::uint64_t expiresAt = replica::rotationExpiry(now);
  return database_.transaction([&] {
    const GroupSetup current = readGroup(group).setup();
    const DeviceIdentity identity = vault_->load();
    return replica::rotationPackage(current, recipient, identity, now, expiresAt);
  });
}

void SecureReplicaStore::changeMembers(const encoding::Uuid& group, const std::vector<GroupMember>& members) {
  database_.transaction([&] {
    const GroupSetup current = readGroup(group).setup();
    const DeviceIdentity identity = vault_->load();
    saveGroup(current.changingMembers(members, identity));
  });
}

}  // namespace quillix
