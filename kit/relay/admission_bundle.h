#pragma once

#include <vector>

#include "kit/identity/membership/signed_membership.h"
#include "kit/identity/pairing/pairing_challenge.h"
#include "kit/identity/pairing/wrapped_group_key.h"
#include "platform/bytes.h"
#include "platform/encoding/uuid.h"
#include "platform/json/json.h"

namespace quillix {

// What the relay needs to admit a joining device: the session and its
// challenge, the membership that lists the joiner, and the joiner's pairing
// package followed by one rotation package for every other member.
struct AdmissionBundle {
  encoding::Uuid session;
  PairingChallenge challenge;
  SignedMembership membership;
  std::vector<WrappedGroupKey> packages;

  // Keys "session", "challenge", "membership", "packages"; all four are
  // required and each value is read in its own JSON form.
  json::Value toJson() const;
  static AdmissionBundle fromJson(const json::Value& value);
  Bytes encoded() const;
  static AdmissionBundle decode(ByteView bytes);
};

}  // namespace quillix
