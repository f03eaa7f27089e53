#include <algorithm>

#include "kit/identity/device_identity.h"
#include "kit/identity/membership/membership_error.h"
#include "kit/identity/pairing/pairing_error.h"
#include "kit/identity/pairing/pairing_times.h"
#include "kit/identity/pairing/wrapped_group_key.h"
#include "platform/crypto/aead.h"
#include "platform/crypto/ed25519.h"
#include "platform/failure.h"

namespace quillix {

OpenedGroupKey WrappedGroupKey::inspect(const DeviceIdentity& identity, ByteView expectedContext, std::uint64_t now,
                                        const MembershipAnchor* anchor, const VerifiedMembership* replacing) const {
  if (recipient != identity.device() || !std::equal(context.begin(), context.end(), expectedContext.begin(), expectedContext.end()) ||
      sealedKey.size() != sealedKeySize) {
    fail(PairingError::wrongRecipient);
  }
  const Bytes headerBytes = header();
  if (!pairing::isValidAt(now, issuedAt, expiresAt)) fail(PairingError::expired);

  const MembershipAnchor named{membership.group, membership.ownerID, membership.ownerPublic};
  if (anchor && *anchor != named) fail(MembershipError::wrongOwner);
  VerifiedMembership verified = named.verify(membership, replacing);

  const GroupMember& listed = verified.member(identity.device());
  if (listed.signingPublic != identity.signingKey().publicKey().raw() ||
      listed.exchangePublic != identity.exchangeKey().publicKey().raw()) {
    fail(PairingError::wrongRecipient);
  }

  const auto signer = crypto::Ed25519PublicKey::fromRaw(membership.authorizationPublic());
  Bytes signedBytes = headerBytes;
  signedBytes.insert(signedBytes.end(), sealedKey.begin(), sealedKey.end());
  if (signature.size() != crypto::kEd25519SignatureSize || !signer.isValidSignature(signature, signedBytes)) {
    fail(PairingError::invalidSignature);
  }

  const auto secret = identity.exchangeKey().sharedSecret(crypto::X25519PublicKey::fromRaw(ephemeralPublic));
  Bytes opened = crypto::chaChaPoly::open(wrappingKey(secret, headerBytes), sealedKey, headerBytes);
  crypto::SymmetricKey key(std::move(opened));
  if (key.bitCount() != 256) fail(PairingError::malformed);
  return {GroupSetup(std::move(verified), std::move(key)), confirmationCode(secret, headerBytes)};
}

GroupSetup WrappedGroupKey::openRotation(const DeviceIdentity& identity, const VerifiedMembership& current,
                                         std::uint64_t now) const {
  if (purpose != WrappedKeyPurpose::rotation) fail(PairingError::malformed);
  const Bytes zeroContext(32, 0);
  return inspect(identity, zeroContext, now, &current.anchor(), &current).group;
}

}  // namespace quillix
