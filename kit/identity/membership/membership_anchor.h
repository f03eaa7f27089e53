#pragma once

#include "platform/bytes.h"
#include "platform/encoding/uuid.h"
#include "platform/json/json.h"
#include "platform/json/json_members.h"

namespace quillix {

class SignedMembership;
class VerifiedMembership;

// The trust root of a group. Checks nothing when made; verification checks
// the key length.
struct MembershipAnchor {
  encoding::Uuid group;
  encoding::Uuid ownerID;
  Bytes ownerPublic;  // the owner's Ed25519 key, raw

  // The only maker of a VerifiedMembership: the statement's whole chain is
  // checked against this anchor and, when given, against the membership
  // trusted so far. Throws Failure<MembershipError>; a refusal of the
  // cryptography layer passes as Failure<crypto::CryptoError>.
  VerifiedMembership verify(const SignedMembership& statement, const VerifiedMembership* replacing = nullptr) const;

  json::Value toJson() const;
  static MembershipAnchor fromJson(const json::Value& value);
  // The members fromJson reads: a reader of a larger text builds only these.
  static const json::Kept readMembers[3];

  friend bool operator==(const MembershipAnchor&, const MembershipAnchor&) = default;
};

inline constexpr json::Kept MembershipAnchor::readMembers[3] = {{"group"}, {"ownerID"}, {"ownerPublic"}};

}  // namespace quillix
