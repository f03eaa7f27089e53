#pragma once

#include <cstddef>
#include <vector>

#include "kit/identity/device_identity.h"
#include "kit/identity/membership/signed_membership.h"
#include "platform/crypto/sha256.h"

namespace quillix::testing {

// A chain of `successors` statements after an owner-signed root of
// `members`, each signed directly by `signer` (a full member), without
// verifying the chain on the way: cheap even for the longest histories.
inline SignedMembership signedChain(const encoding::Uuid& group, const DeviceIdentity& signer,
                                    const std::vector<GroupMember>& members, std::size_t successors) {
  SignedMembership statement =
      SignedMembership::sign(group, signer.ownerID(), signer.ownerSigningKey(), 1, members);
  std::vector<SignedMembership> history;
  history.reserve(successors);
  for (std::size_t i = 0; i < successors; ++i) {
    SignedMembership next = statement;
    next.version = 2;
    next.revision = next.epoch = statement.revision + 1;
    next.issuer = signer.device();
    next.parent = crypto::sha256(statement.canonical());
    statement.history.reset();
    history.push_back(std::move(statement));
    next.history = history;
    next.signature = signer.signingKey().sign(next.canonical());
    statement = std::move(next);
  }
  return statement;
}

}  // namespace quillix::testing
