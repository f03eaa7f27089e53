#pragma once

#include <string>

#include "kit/identity/membership/signed_membership.h"
#include "kit/identity/pairing/pairing_challenge.h"
#include "kit/identity/pairing/pending_pairing_approval.h"
#include "platform/bytes.h"
#include "platform/json/json.h"

namespace quillix {

// A pending approval as the replica seals it (kind "pending", the session as
// record id). Only the replica store uses it.
struct StoredApproval {
  Bytes parentDigest;
  SignedMembership membership;
  Bytes master;
  Bytes ephemeral;
  PairingChallenge challenge;
  std::string code;

  static StoredApproval of(const PendingPairingApproval& approval);

  // The approval again: `master` and `ephemeral` of 32 bytes (else
  // Failure<ReplicaStoreError>(corrupt)), the statement verified against its
  // own anchor; the membership and key layers' errors pass through.
  PendingPairingApproval pending() const;

  // All six keys required; others ignored.
  json::Value toJson() const;
  static StoredApproval fromJson(const json::Value& value);
};

}  // namespace quillix
