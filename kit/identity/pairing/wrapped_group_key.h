#pragma once

#include <cstdint>
#include <string>

#include "kit/identity/membership/membership_anchor.h"
#include "kit/identity/membership/signed_membership.h"
#include "kit/identity/pairing/group_setup.h"
#include "kit/identity/pairing/wrapped_key_purpose.h"
#include "platform/bytes.h"
#include "platform/crypto/symmetric_key.h"
#include "platform/encoding/uuid.h"
#include "platform/json/json_members.h"

namespace quillix {

class DeviceIdentity;
struct SealedGroupKey;
struct OpenedGroupKey;

// One group key sealed for one member device under a one-time X25519
// agreement, bound by its header to the recipient, the statement of the
// key's epoch, a context and a validity window, and signed by the issuer.
// Pairing packages carry a pair request's digest as context; rotation
// packages 32 zero bytes.
struct WrappedGroupKey {
  static constexpr std::size_t maximumEncodedBytes = 2'097'152;
  static constexpr std::uint64_t longestPairingLifetime = 600;
  static constexpr std::uint64_t longestRotationLifetime = 2'592'000;
  // Twelve-byte nonce, the 32-byte key and the 16-byte tag.
  static constexpr std::size_t sealedKeySize = 60;

  std::uint8_t version = 1;
  WrappedKeyPurpose purpose = WrappedKeyPurpose::pairing;
  encoding::Uuid recipient;
  Bytes ephemeralPublic;
  Bytes context;
  SignedMembership membership;
  std::uint64_t issuedAt = 0;
  std::uint64_t expiresAt = 0;
  Bytes sealedKey;
  Bytes signature;

  // The signed canonical bytes, after the shape and lifetime checks
  // (Failure<PairingError>(malformed)) and the recipient's lookup in the
  // statement (wrongRecipient). The statement's signature is not in them.
  Bytes header() const;

  static crypto::SymmetricKey wrappingKey(const crypto::SymmetricKey& secret, ByteView header);
  // Six decimal digits, leading zeros kept.
  static std::string confirmationCode(const crypto::SymmetricKey& secret, ByteView header);

  // Seals `setup`'s key for the member `recipient`, signed by `owner` as the
  // statement's signer; a zero context makes a rotation package.
  static SealedGroupKey seal(const GroupSetup& setup, const encoding::Uuid& recipient, ByteView context,
                             const DeviceIdentity& owner, std::uint64_t now, std::uint64_t expiresAt);

  // Checks and opens a package meant for `recipient`. With `anchor`, the
  // statement must belong to it (MembershipError::wrongOwner); without, it is
  // still verified against the anchor it names. With `replacing`, it must
  // extend that membership.
  OpenedGroupKey inspect(const DeviceIdentity& recipient, ByteView expectedContext, std::uint64_t now,
                         const MembershipAnchor* anchor = nullptr, const VerifiedMembership* replacing = nullptr) const;
  // The next setup from a rotation package extending `current`.
  GroupSetup openRotation(const DeviceIdentity& recipient, const VerifiedMembership& current, std::uint64_t now) const;

  // JSON; the header is computed first, so a package breaking its rules is
  // never written.
  Bytes encoded() const;
  json::Value toJson() const;
  // Refuses more than maximumEncodedBytes before parsing (malformed); JSON
  // errors pass through; then the header must be computable.
  static WrappedGroupKey decode(ByteView bytes);
  static WrappedGroupKey fromJson(const json::Value& value);
  // The members fromJson reads: a reader of a larger text builds only these.
  static const json::Kept readMembers[10];
};

inline constexpr json::Kept WrappedGroupKey::readMembers[10] = {
    {"version"}, {"purpose"}, {"recipient"}, {"ephemeralPublic"}, {"context"},
    {"membership", json::Kept::object, SignedMembership::readMembers}, {"issuedAt"}, {"expiresAt"}, {"sealedKey"},
    {"signature"}};

struct SealedGroupKey {
  WrappedGroupKey package;
  std::string confirmationCode;
};

struct OpenedGroupKey {
  GroupSetup group;
  std::string code;
};

}  // namespace quillix
