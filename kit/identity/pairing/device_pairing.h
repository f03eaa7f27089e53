#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kit/identity/membership/device_permissions.h"
#include "kit/identity/membership/membership_anchor.h"
#include "kit/identity/pairing/group_setup.h"
#include "kit/identity/pairing/pair_request.h"
#include "kit/identity/pairing/pairing_challenge.h"
#include "kit/identity/pairing/pending_pairing_approval.h"
#include "kit/identity/pairing/wrapped_group_key.h"

namespace quillix {

class DeviceIdentity;

struct FinishedPairingApproval {
  GroupSetup group;
  WrappedGroupKey package;
};

// The four steps of admitting a device. Nothing here admits anyone: the
// approving side decides which code it confirms.
class DevicePairing {
 public:
  DevicePairing() = delete;

  // Approving device: the successor statement listing the requester with
  // `permissions`, a fresh key, and the signed challenge with this side's code.
  static PendingPairingApproval beginApproval(const PairRequest& request, const GroupSetup& current,
                                              const DeviceIdentity& owner, DevicePermissions permissions,
                                              std::uint64_t now);
  // Joining device: the code it shows. With `expectedAnchor` (the
  // invitation's), a challenge of any other group is refused with
  // MembershipError::wrongOwner before a code is derived.
  static std::string authenticationCode(const PairingChallenge& challenge, const PairRequest& request,
                                        const DeviceIdentity& recipient, std::uint64_t now,
                                        const MembershipAnchor* expectedAnchor = nullptr);
  // Approving device: the new setup and the joiner's package, once the
  // confirmed code matches and the challenge has not expired.
  static FinishedPairingApproval finishApproval(const PendingPairingApproval& approval, const DeviceIdentity& owner,
                                                std::string_view confirmedCode, std::uint64_t now);
  // Joining device: the setup of the group joined. `expectedAnchor` as for
  // authenticationCode, and the package is opened against it.
  static GroupSetup accept(const WrappedGroupKey& package, const PairingChallenge& challenge,
                           const PairRequest& request, const DeviceIdentity& recipient,
                           std::string_view confirmedCode, std::uint64_t now,
                           const MembershipAnchor* expectedAnchor = nullptr);
};

}  // namespace quillix
