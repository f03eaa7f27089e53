#pragma once

#include <string>

#include "kit/identity/pairing/pairing_challenge.h"
#include "platform/encoding/uuid.h"

namespace quillix {

// What the approving device shows while an approval waits: the session, the
// challenge the relay passes to the joining device, and the code both show.
struct PairApprovalView {
  encoding::Uuid session;
  PairingChallenge challenge;
  std::string code;
};

}  // namespace quillix
