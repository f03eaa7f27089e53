#pragma once

#include <vector>

#include "kit/identity/membership/group_member.h"
#include "kit/identity/membership/verified_membership.h"
#include "platform/crypto/symmetric_key.h"

namespace quillix {

class DeviceIdentity;

// A verified membership with the group key of its epoch. Every change of
// the member list makes a new setup with a fresh key.
class GroupSetup {
 public:
  // Rebuilds a stored setup; the membership can only have come out of
  // verification. The key's length is checked where it is used.
  GroupSetup(VerifiedMembership membership, crypto::SymmetricKey key)
      : membership_(std::move(membership)), key_(std::move(key)) {}

  // A new group with `owner` as its only member, with all permissions.
  static GroupSetup create(const DeviceIdentity& owner);
  // The successor of this setup's statement listing `members`, issued by
  // `owner`, verified against this one, with a fresh key.
  GroupSetup changingMembers(std::vector<GroupMember> members, const DeviceIdentity& owner) const;

  const VerifiedMembership& membership() const { return membership_; }
  const crypto::SymmetricKey& key() const { return key_; }

 private:
  VerifiedMembership membership_;
  crypto::SymmetricKey key_;
};

}  // namespace quillix
