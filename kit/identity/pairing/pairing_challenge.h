#pragma once

#include <cstdint>

#include "kit/identity/membership/membership_anchor.h"
#include "kit/identity/pairing/pair_request.h"
#include "kit/identity/pairing/wrapped_group_key.h"
#include "platform/json/json_members.h"

namespace quillix {

class DeviceIdentity;

// The approving device's answer to a request: the pairing package as it
// will be, with no sealed key and an unsigned statement, its own signature
// over the header alone. The joining device derives its code from it.
class PairingChallenge {
 public:
  static constexpr std::size_t maximumEncodedBytes = 2'097'152;

  explicit PairingChallenge(WrappedGroupKey packageTemplate) : template_(std::move(packageTemplate)) {}

  // Written "template" in JSON.
  const WrappedGroupKey& packageTemplate() const { return template_; }
  MembershipAnchor anchor() const;
  std::uint64_t expiresAt() const { return template_.expiresAt; }

  // Checks the challenge against this device's own request and keys; the
  // chain is verified against the anchor the template names.
  void validate(const PairRequest& request, const DeviceIdentity& recipient, std::uint64_t now) const;

  // Both refuse a sealed key or a signed statement (Failure<PairingError>(malformed));
  // decode refuses more than maximumEncodedBytes before parsing and requires
  // a computable header.
  Bytes encoded() const;
  static PairingChallenge decode(ByteView bytes);
  // The same checks, for a challenge inside another record.
  json::Value toJson() const;
  static PairingChallenge fromJson(const json::Value& value);
  // The members fromJson reads: a reader of a larger text builds only these.
  static const json::Kept readMembers[1];

 private:
  WrappedGroupKey template_;
};

inline constexpr json::Kept PairingChallenge::readMembers[1] = {
    {"template", json::Kept::object, WrappedGroupKey::readMembers}};

}  // namespace quillix
