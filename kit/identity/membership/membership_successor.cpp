#include <limits>

#include "kit/identity/device_identity.h"
#include "kit/identity/membership/membership_error.h"
#include "kit/identity/membership/verified_membership.h"
#include "platform/failure.h"

namespace quillix {

SignedMembership SignedMembership::successor(const VerifiedMembership& current, std::vector<GroupMember> members,
                                             const DeviceIdentity& signer) {
  const GroupMember& member = current.member(signer.device());
  const SignedMembership& statement = current.statement();
  if (member.permissions != DevicePermissions::all || member.signingPublic != signer.signingKey().publicKey().raw() ||
      statement.revision == std::numeric_limits<std::uint64_t>::max()) {
    fail(MembershipError::notMember);
  }
  std::vector<SignedMembership> history = statement.history.value_or(std::vector<SignedMembership>());
  SignedMembership predecessor = statement;
  predecessor.history.reset();
  history.push_back(std::move(predecessor));
  if (history.size() > maximumHistory) fail(MembershipError::malformed);

  const MembershipAnchor& anchor = current.anchor();
  SignedMembership next;
  next.version = 2;
  next.group = anchor.group;
  next.ownerID = anchor.ownerID;
  next.ownerPublic = anchor.ownerPublic;
  next.revision = statement.revision + 1;
  next.epoch = next.revision;
  next.members = std::move(members);
  next.issuer = signer.device();
  next.parent = current.digest();
  next.history = std::move(history);
  next.signature = signer.signingKey().sign(next.canonical());
  anchor.verify(next, &current);
  return next;
}

}  // namespace quillix
