#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "kit/identity/membership/group_member.h"
#include "kit/identity/membership/membership_anchor.h"
#include "platform/bytes.h"
#include "platform/crypto/ed25519.h"
#include "platform/encoding/uuid.h"
#include "platform/json/json.h"
#include "platform/json/json_members.h"

namespace quillix {

class DeviceIdentity;
class VerifiedMembership;

// One statement of a group's membership chain: the owner-signed root
// (version 1) or a successor (version 2) signed by a full member, linked to
// its predecessor and carrying every earlier statement. Not trusted until
// verified against the group's anchor. Statements compare only through their
// canonical bytes.
class SignedMembership {
 public:
  static constexpr std::size_t maximumMembers = 64;
  static constexpr std::size_t maximumHistory = 1024;
  static constexpr std::size_t maximumEncodedBytes = 2'097'152;

  std::uint8_t version = 1;
  encoding::Uuid group;
  encoding::Uuid ownerID;
  Bytes ownerPublic;
  std::uint64_t revision = 0;
  std::uint64_t epoch = 0;
  std::vector<GroupMember> members;  // as given; the canonical form sorts
  Bytes signature;
  std::optional<encoding::Uuid> issuer;
  std::optional<Bytes> parent;
  std::optional<std::vector<SignedMembership>> history;

  // Validates the shape and gives the bytes that are signed and hashed;
  // Failure<MembershipError>(malformed) at the first breach.
  Bytes canonical() const;
  // A root statement signed by the owner key.
  static SignedMembership sign(const encoding::Uuid& group, const encoding::Uuid& ownerID,
                               const crypto::Ed25519PrivateKey& ownerKey, std::uint64_t revision,
                               std::vector<GroupMember> members);
  // The next statement after `current`, signed by `signer` and verified as
  // its extension before it is returned.
  static SignedMembership successor(const VerifiedMembership& current, std::vector<GroupMember> members,
                                    const DeviceIdentity& signer);

  // The public key that must have signed this statement (notMember).
  Bytes authorizationPublic() const;
  // The key of `identity` that signs as this statement's signer.
  const crypto::Ed25519PrivateKey& signingKey(const DeviceIdentity& identity) const;

  bool matches(const MembershipAnchor& anchor) const {
    return group == anchor.group && ownerID == anchor.ownerID && ownerPublic == anchor.ownerPublic;
  }

  // The JSON form, keys sorted, after a canonical check.
  Bytes encoded() const;
  // Refuses more than maximumEncodedBytes before parsing; JSON errors pass
  // through; then the canonical check.
  static SignedMembership decode(ByteView bytes);

  json::Value toJson() const;
  // `depth` bounds nested histories, which only verification refuses.
  static SignedMembership fromJson(const json::Value& value, int depth = 0);
  // The members fromJson reads: a reader of a larger text builds only these.
  static const json::Kept readMembers[11];
};

inline constexpr json::Kept SignedMembership::readMembers[11] = {
    {"version"}, {"group"}, {"ownerID"}, {"ownerPublic"}, {"revision"}, {"epoch"},
    {"members", json::Kept::list, GroupMember::readMembers}, {"signature"}, {"issuer"}, {"parent"},
    {"history", json::Kept::list, SignedMembership::readMembers}};

}  // namespace quillix
