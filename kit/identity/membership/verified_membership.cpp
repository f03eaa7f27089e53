#include "kit/identity/membership/verified_membership.h"

#include <algorithm>

#include "kit/identity/membership/membership_error.h"
#include "platform/crypto/sha256.h"
#include "platform/failure.h"

namespace quillix {

const GroupMember& VerifiedMembership::member(const encoding::Uuid& device) const {
  const auto& members = statement_.members;
  auto found = std::find_if(members.begin(), members.end(), [&](const GroupMember& m) { return m.device == device; });
  if (found == members.end()) fail(MembershipError::notMember);
  return *found;
}

Bytes VerifiedMembership::digest() const { return crypto::sha256(canonicalBytes_); }

SyncTrust VerifiedMembership::trust(SyncDomain domain) const {
  SyncTrust trust{statement_.group, statement_.epoch, {}};
  for (const auto& member : statement_.members) {
    if (member.permissions.contains(permissionOf(domain))) trust.members.emplace(member.device, member.signingPublic);
  }
  return trust;
}

}  // namespace quillix
