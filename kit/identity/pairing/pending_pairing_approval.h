#pragma once

#include <string>

#include "kit/identity/pairing/group_setup.h"
#include "kit/identity/pairing/pairing_challenge.h"
#include "platform/bytes.h"
#include "platform/crypto/x25519.h"

namespace quillix {

// What the approving device keeps between starting and finishing one
// approval. The replica store seals its parts and rebuilds it from them.
class PendingPairingApproval {
 public:
  PendingPairingApproval(Bytes parentDigest, GroupSetup group, crypto::X25519PrivateKey ephemeral,
                         PairingChallenge challenge, std::string confirmationCode)
      : parentDigest_(std::move(parentDigest)),
        group_(std::move(group)),
        ephemeral_(std::move(ephemeral)),
        challenge_(std::move(challenge)),
        confirmationCode_(std::move(confirmationCode)) {}

  const PairingChallenge& challenge() const { return challenge_; }
  // The code this device shows.
  const std::string& confirmationCode() const { return confirmationCode_; }

  // For the replica store: the digest of the membership the approval
  // started from, the new setup and this approval's one-time key.
  const Bytes& parentDigest() const { return parentDigest_; }
  const GroupSetup& group() const { return group_; }
  const crypto::X25519PrivateKey& ephemeral() const { return ephemeral_; }

 private:
  Bytes parentDigest_;
  GroupSetup group_;
  crypto::X25519PrivateKey ephemeral_;
  PairingChallenge challenge_;
  std::string confirmationCode_;
};

}  // namespace quillix
