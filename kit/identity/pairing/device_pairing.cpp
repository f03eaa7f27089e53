#include "kit/identity/pairing/device_pairing.h"

#include <algorithm>

#include "kit/identity/device_identity.h"
#include "kit/identity/membership/membership_error.h"
#include "kit/identity/pairing/confirmation_code.h"
#include "kit/identity/pairing/group_key_sealing.h"
#include "kit/identity/pairing/pairing_error.h"
#include "kit/identity/pairing/pairing_times.h"
#include "platform/crypto/sha256.h"
#include "platform/failure.h"

namespace quillix {
namespace {

void requireAnchor(const PairingChallenge& challenge, const MembershipAnchor* expected) {
  if (expected && challenge.anchor() != *expected) fail(MembershipError::wrongOwner);
}

}  // namespace

PendingPairingApproval DevicePairing::beginApproval(const PairRequest& request, const GroupSetup& current,
                                                    const DeviceIdentity& owner, DevicePermissions permissions,
                                                    std::uint64_t now) {
  request.validate(now);
  std::vector<GroupMember> members = current.membership().statement().members;
  const auto& device = request.member.device;
  if (std::any_of(members.begin(), members.end(), [&](const GroupMember& m) { return m.device == device; })) {
    fail(MembershipError::malformed);
  }
  const GroupMember joining(device, request.member.signingPublic, request.member.exchangePublic, permissions);
  members.push_back(joining);
  GroupSetup group = current.changingMembers(std::move(members), owner);
  const std::uint64_t expiresAt = std::min(pairing::pairingExpiry(now), request.expiresAt);
  auto ephemeral = crypto::X25519PrivateKey::generate();

  WrappedGroupKey packageTemplate;
  packageTemplate.purpose = WrappedKeyPurpose::pairing;
  packageTemplate.recipient = device;
  packageTemplate.ephemeralPublic = ephemeral.publicKey().raw();
  packageTemplate.context = request.digest();
  packageTemplate.membership = group.membership().statement();
  packageTemplate.membership.signature.clear();
  packageTemplate.issuedAt = now;
  packageTemplate.expiresAt = expiresAt;
  const Bytes header = packageTemplate.header();
  packageTemplate.signature = group.membership().statement().signingKey(owner).sign(header);

  const auto secret = ephemeral.sharedSecret(crypto::X25519PublicKey::fromRaw(joining.exchangePublic));
  std::string code = WrappedGroupKey::confirmationCode(secret, header);
  return PendingPairingApproval(current.membership().digest(), std::move(group), std::move(ephemeral),
                                PairingChallenge(std::move(packageTemplate)), std::move(code));
}

std::string DevicePairing::authenticationCode(const PairingChallenge& challenge, const PairRequest& request,
                                              const DeviceIdentity& recipient, std::uint64_t now,
                                              const MembershipAnchor* expectedAnchor) {
  request.validate(now);
  challenge.validate(request, recipient, now);
  requireAnchor(challenge, expectedAnchor);
  const WrappedGroupKey& packageTemplate = challenge.packageTemplate();
  const auto secret =
      recipient.exchangeKey().sharedSecret(crypto::X25519PublicKey::fromRaw(packageTemplate.ephemeralPublic));
  return WrappedGroupKey::confirmationCode(secret, packageTemplate.header());
}

FinishedPairingApproval DevicePairing::finishApproval(const PendingPairingApproval& approval,
                                                      const DeviceIdentity& owner, std::string_view confirmedCode,
                                                      std::uint64_t now) {
  if (now >= approval.challenge().expiresAt()) fail(PairingError::expired);
  if (!pairing::confirms(confirmedCode, approval.confirmationCode())) fail(PairingError::confirmationMismatch);
  const GroupSetup& group = approval.group();
  const SignedMembership& statement = group.membership().statement();
  const auto& signer = statement.signingKey(owner);

  WrappedGroupKey package = approval.challenge().packageTemplate();
  package.membership = statement;
  const GroupMember& joining = group.membership().member(package.recipient);
  sealGroupKey(package, group.key(), approval.ephemeral(), joining.exchangePublic, signer);
  return {group, std::move(package)};
}

GroupSetup DevicePairing::accept(const WrappedGroupKey& package, const PairingChallenge& challenge,
                                 const PairRequest& request, const DeviceIdentity& recipient,
                                 std::string_view confirmedCode, std::uint64_t now,
                                 const MembershipAnchor* expectedAnchor) {
  request.validate(now);
  challenge.validate(request, recipient, now);
  requireAnchor(challenge, expectedAnchor);
  if (request.member != GroupMember(recipient, DevicePermissions::all)) fail(PairingError::wrongRecipient);
  if (package.header() != challenge.packageTemplate().header()) fail(PairingError::wrongRecipient);
  OpenedGroupKey opened = package.inspect(recipient, request.digest(), now, expectedAnchor);
  if (!pairing::confirms(confirmedCode, opened.code)) fail(PairingError::confirmationMismatch);
  return std::move(opened.group);
}

}  // namespace quillix
