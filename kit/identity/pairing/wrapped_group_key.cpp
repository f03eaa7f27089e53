#include "kit/identity/pairing/wrapped_group_key.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "kit/identity/device_identity.h"
#include "kit/identity/membership/membership_error.h"
#include "kit/identity/pairing/group_key_sealing.h"
#include "kit/identity/pairing/pairing_error.h"
#include "platform/crypto/aead.h"
#include "platform/crypto/hkdf.h"
#include "platform/crypto/sha256.h"
#include "platform/encoding/big_endian.h"
#include "platform/failure.h"

namespace quillix {
namespace {

constexpr std::string_view headerLabel = "Quillix/wrapped-group-key/v1";
constexpr std::string_view wrappingLabel = "Quillix/wrapping-key/v1";
constexpr std::string_view confirmationLabel = "Quillix/pair-confirm/v1";
constexpr std::size_t keySize = 32;

Bytes labelled(std::string_view label) {
  Bytes out(label.begin(), label.end());
  out.push_back(0);
  return out;
}

crypto::SymmetricKey derive(const crypto::SymmetricKey& secret, ByteView header, std::string_view label) {
  return crypto::hkdfSha256(secret.bytes(), crypto::sha256(header), labelled(label), keySize);
}

bool allZero(ByteView bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

}  // namespace

Bytes WrappedGroupKey::header() const {
  if (version != 1 || ephemeralPublic.size() != keySize || context.size() != keySize || issuedAt >= expiresAt) {
    fail(PairingError::malformed);
  }
  const std::uint64_t lifetime = expiresAt - issuedAt;
  const bool zeroContext = allZero(context);
  switch (purpose) {
    case WrappedKeyPurpose::pairing:
      if (lifetime > longestPairingLifetime || zeroContext) fail(PairingError::malformed);
      break;
    case WrappedKeyPurpose::rotation:
      if (lifetime > longestRotationLifetime || !zeroContext) fail(PairingError::malformed);
      break;
    default:
      fail(PairingError::malformed);
  }
  const auto& members = membership.members;
  const auto listed = std::find_if(members.begin(), members.end(), [&](const GroupMember& m) { return m.device == recipient; });
  if (listed == members.end()) fail(PairingError::wrongRecipient);

  Bytes out = labelled(headerLabel);
  out.push_back(version);
  out.push_back(static_cast<std::uint8_t>(purpose));
  recipient.appendTo(out);
  out.insert(out.end(), listed->exchangePublic.begin(), listed->exchangePublic.end());
  out.insert(out.end(), ephemeralPublic.begin(), ephemeralPublic.end());
  out.insert(out.end(), context.begin(), context.end());
  const Bytes statementDigest = crypto::sha256(membership.canonical());
  out.insert(out.end(), statementDigest.begin(), statementDigest.end());
  encoding::appendBigEndian(out, issuedAt);
  encoding::appendBigEndian(out, expiresAt);
  return out;
}

crypto::SymmetricKey WrappedGroupKey::wrappingKey(const crypto::SymmetricKey& secret, ByteView header) {
  return derive(secret, header, wrappingLabel);
}

std::string WrappedGroupKey::confirmationCode(const crypto::SymmetricKey& secret, ByteView header) {
  const auto derived = derive(secret, header, confirmationLabel);
  const ByteView bytes = derived.bytes();
  const std::uint32_t leading = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
                                (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
  char text[7];
  std::snprintf(text, sizeof text, "%06u", static_cast<unsigned>(leading % 1'000'000));
  return text;
}

std::string sealGroupKey(WrappedGroupKey& package, const crypto::SymmetricKey& groupKey,
                         const crypto::X25519PrivateKey& ephemeral, ByteView recipientExchangePublic,
                         const crypto::Ed25519PrivateKey& signer) {
  const auto secret = ephemeral.sharedSecret(crypto::X25519PublicKey::fromRaw(recipientExchangePublic));
  const Bytes header = package.header();
  package.sealedKey = crypto::chaChaPoly::seal(WrappedGroupKey::wrappingKey(secret, header), groupKey.bytes(), header);
  Bytes signedBytes = header;
  signedBytes.insert(signedBytes.end(), package.sealedKey.begin(), package.sealedKey.end());
  package.signature = signer.sign(signedBytes);
  return WrappedGroupKey::confirmationCode(secret, header);
}

SealedGroupKey WrappedGroupKey::seal(const GroupSetup& setup, const encoding::Uuid& recipient, ByteView context,
                                     const DeviceIdentity& owner, std::uint64_t now, std::uint64_t expiresAt) {
  if (setup.key().bitCount() != 256) fail(MembershipError::malformed);
  const SignedMembership& statement = setup.membership().statement();
  const auto& signer = statement.signingKey(owner);
  const GroupMember& member = setup.membership().member(recipient);
  const auto ephemeral = crypto::X25519PrivateKey::generate();

  WrappedGroupKey package;
  package.purpose = context.size() == keySize && allZero(context) ? WrappedKeyPurpose::rotation : WrappedKeyPurpose::pairing;
  package.recipient = recipient;
  package.ephemeralPublic = ephemeral.publicKey().raw();
  package.context.assign(context.begin(), context.end());
  package.membership = statement;
  package.issuedAt = now;
  package.expiresAt = expiresAt;
  std::string code = sealGroupKey(package, setup.key(), ephemeral, member.exchangePublic, signer);
  return {std::move(package), std::move(code)};
}

}  // namespace quillix
