#pragma once

#include "kit/identity/pairing/wrapped_group_key.h"
#include "platform/crypto/ed25519.h"
#include "platform/crypto/x25519.h"

namespace quillix {

// Seals `groupKey` into `package` under the key agreed from `ephemeral` and
// the recipient's exchange key, and signs header and sealed key. Returns the
// package's confirmation code. Shared by sealing and finishing an approval.
std::string sealGroupKey(WrappedGroupKey& package, const crypto::SymmetricKey& groupKey,
                         const crypto::X25519PrivateKey& ephemeral, ByteView recipientExchangePublic,
                         const crypto::Ed25519PrivateKey& signer);

}  // namespace quillix
