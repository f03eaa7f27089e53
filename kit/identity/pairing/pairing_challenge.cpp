#include "kit/identity/pairing/pairing_challenge.h"

#include <algorithm>

#include "kit/identity/device_identity.h"
#include "kit/identity/membership/membership_error.h"
#include "kit/identity/pairing/pairing_error.h"
#include "platform/crypto/ed25519.h"
#include "platform/failure.h"
#include "platform/json/json_read.h"

namespace quillix {
namespace {

void requireUnsealed(const WrappedGroupKey& packageTemplate) {
  if (!packageTemplate.sealedKey.empty() || !packageTemplate.membership.signature.empty()) {
    fail(PairingError::malformed);
  }
}

}  // namespace

MembershipAnchor PairingChallenge::anchor() const {
  const auto& statement = template_.membership;
  return {statement.group, statement.ownerID, statement.ownerPublic};
}

void PairingChallenge::validate(const PairRequest& request, const DeviceIdentity& recipient, std::uint64_t now) const {
  if (template_.purpose != WrappedKeyPurpose::pairing || !template_.sealedKey.empty() ||
      template_.recipient != recipient.device()) {
    fail(PairingError::malformed);
  }
  const Bytes digest = request.digest();
  if (template_.context != digest || now >= template_.expiresAt || request.expiresAt < template_.expiresAt) {
    fail(PairingError::malformed);
  }
  const SignedMembership& statement = template_.membership;
  if (!statement.signature.empty()) fail(PairingError::malformed);
  statement.canonical();

  const auto listed = std::find_if(statement.members.begin(), statement.members.end(),
                                   [&](const GroupMember& m) { return m.device == recipient.device(); });
  if (listed == statement.members.end() || listed->signingPublic != recipient.signingKey().publicKey().raw() ||
      listed->exchangePublic != recipient.exchangeKey().publicKey().raw()) {
    fail(PairingError::wrongRecipient);
  }

  // The template's own statement is unsigned: its predecessor chain is
  // verified, and the template signature must come from that chain's issuer.
  if (statement.version == 2) {
    if (!statement.history || statement.history->empty()) fail(MembershipError::malformed);
    SignedMembership last = statement.history->back();
    if (last.version != 1) last.history.emplace(statement.history->begin(), statement.history->end() - 1);
    anchor().verify(last);
  }
  const auto signer = crypto::Ed25519PublicKey::fromRaw(statement.authorizationPublic());
  const Bytes header = template_.header();
  if (template_.signature.size() != crypto::kEd25519SignatureSize || !signer.isValidSignature(template_.signature, header)) {
    fail(PairingError::invalidSignature);
  }
}

json::Value PairingChallenge::toJson() const {
  requireUnsealed(template_);
  return json::Value{{"template", template_.toJson()}};
}

PairingChallenge PairingChallenge::fromJson(const json::Value& value) {
  PairingChallenge challenge(WrappedGroupKey::fromJson(json::member(value, "template")));
  requireUnsealed(challenge.template_);
  challenge.template_.header();
  return challenge;
}

Bytes PairingChallenge::encoded() const { return bytesOf(json::write(toJson())); }

PairingChallenge PairingChallenge::decode(ByteView bytes) {
  if (bytes.size() > maximumEncodedBytes) fail(PairingError::malformed);
  return fromJson(json::parse(bytes));
}

}  // namespace quillix
