#pragma once

#include "kit/identity/membership/membership_anchor.h"
#include "kit/identity/membership/signed_membership.h"
#include "kit/identity/membership/sync_domain.h"

namespace quillix {

// A statement whose chain verified against its anchor: the one form in
// which the system trusts a membership. Made only by MembershipAnchor::verify.
class VerifiedMembership {
 public:
  const MembershipAnchor& anchor() const { return anchor_; }
  const SignedMembership& statement() const { return statement_; }
  // The statement's canonical bytes; for the identity and pairing code.
  const Bytes& canonicalBytes() const { return canonicalBytes_; }

  // Failure<MembershipError>(notMember) for a device outside the group.
  const GroupMember& member(const encoding::Uuid& device) const;
  // SHA-256 of the canonical bytes: the next statement's parent.
  Bytes digest() const;
  // The members allowed to send events of `domain`.
  SyncTrust trust(SyncDomain domain) const;

 private:
  friend struct MembershipAnchor;
  VerifiedMembership(MembershipAnchor anchor, SignedMembership statement, Bytes canonicalBytes)
      : anchor_(std::move(anchor)), statement_(std::move(statement)), canonicalBytes_(std::move(canonicalBytes)) {}

  MembershipAnchor anchor_;
  SignedMembership statement_;
  Bytes canonicalBytes_;
};

}  // namespace quillix
