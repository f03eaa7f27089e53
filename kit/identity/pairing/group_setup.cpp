#include "kit/identity/pairing/group_setup.h"

#include "kit/identity/device_identity.h"

namespace quillix {

GroupSetup GroupSetup::create(const DeviceIdentity& owner) {
  const auto group = encoding::Uuid::random();
  SignedMembership statement = SignedMembership::sign(group, owner.ownerID(), owner.ownerSigningKey(), 1,
                                                      {GroupMember(owner, DevicePermissions::all)});
  const MembershipAnchor anchor{statement.group, statement.ownerID, statement.ownerPublic};
  return GroupSetup(anchor.verify(statement), crypto::SymmetricKey::random(256));
}

GroupSetup GroupSetup::changingMembers(std::vector<GroupMember> members, const DeviceIdentity& owner) const {
  const SignedMembership next = SignedMembership::successor(membership_, std::move(members), owner);
  return GroupSetup(membership_.anchor().verify(next, &membership_), crypto::SymmetricKey::random(256));
}

}  // namespace quillix
