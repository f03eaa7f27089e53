#include "kit/identity/pairing/device_pairing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "kit/identity/membership/membership_error.h"
#include "kit/identity/pairing/device_invitation.h"
#include "kit/identity/pairing/pairing_error.h"
#include "kit/identity/pairing/quick_pair_claim.h"
#include "platform/crypto/hkdf.h"
#include "platform/crypto/sha256.h"
#include "platform/json/json_error.h"
#include "platform/json/json_members.h"
#include "platform/url/url.h"
#include "testing/expect_failure.h"
#include "testing/identity_fixtures.h"
#include "testing/read_alike.h"

namespace quillix {
namespace {

using testing::uuidOf;

constexpr std::uint64_t now = 1'800'000'000;

Bytes keyBytes(const crypto::SymmetricKey& key) { return Bytes(key.bytes().begin(), key.bytes().end()); }

// The code as the joining device must derive it, from the template's
// one-time key and header, with the confirmation label written out here.
std::string expectedCode(const PairingChallenge& challenge, const DeviceIdentity& joiner) {
  const auto& t = challenge.packageTemplate();
  const auto secret = joiner.exchangeKey().sharedSecret(crypto::X25519PublicKey::fromRaw(t.ephemeralPublic));
  const std::string label("Quillix/pair-confirm/v1\0", 24);
  const auto derived = crypto::hkdfSha256(secret.bytes(), crypto::sha256(t.header()), bytesOf(label), 32);
  const auto b = derived.bytes();
  char text[7];
  std::snprintf(text, sizeof text, "%06u", ((unsigned{b[0]} << 24) | (b[1] << 16) | (b[2] << 8) | b[3]) % 1'000'000u);
  return text;
}

// An owner device with its group, and a joining device of its own owner.
struct Pairing {
  DeviceIdentity owner = testing::fixedIdentity(1);
  DeviceIdentity joiner = testing::fixedIdentity(2, 2);
  GroupSetup group = GroupSetup::create(owner);
  PairRequest request = PairRequest::create(joiner, now);

  PendingPairingApproval begin(std::uint64_t at = now) const {
    return DevicePairing::beginApproval(request, group, owner, DevicePermissions::all, at);
  }
};

// A reader of a larger text builds only the members each record reads: each
// record read that way, changed in every way, reads or fails as it would from
// the whole tree.
template <typename Record>
void expectReadMembersSuffice(const Record& record) {
  testing::expectReadsAsTheTree<Record, MembershipError, PairingError>(record.toJson(), [](ByteView text) {
    return Record::fromJson(json::parseMembers(text, Record::readMembers));
  });
}

TEST(DevicePairing, RecordsReadOnlyTheirOwnMembersAsTheWholeTree) {
  Pairing p;
  const auto approval = p.begin(now + 5);
  const auto finished = DevicePairing::finishApproval(approval, p.owner, approval.confirmationCode(), now + 20);
  expectReadMembersSuffice(p.request);
  expectReadMembersSuffice(approval.challenge());
  expectReadMembersSuffice(finished.package);
  expectReadMembersSuffice(finished.group.membership().statement());
  expectReadMembersSuffice(QuickPairClaim{testing::uuidOf(5), testing::uuidOf(6), now + 50, p.request});
  expectReadMembersSuffice(DeviceInvitation(Url::parse("https://relay.example/base"), p.group.membership().anchor()));
}

TEST(DevicePairing, FullHandshakeThenAThirdDeviceAndARotation) {
  Pairing p;
  const auto approval = p.begin(now + 5);
  EXPECT_EQ(approval.parentDigest(), p.group.membership().digest());
  const auto challenge = PairingChallenge::decode(approval.challenge().encoded());
  EXPECT_EQ(challenge.anchor(), p.group.membership().anchor());
  EXPECT_EQ(challenge.expiresAt(), p.request.expiresAt);

  const auto& invitation = p.group.membership().anchor();
  const std::string code = DevicePairing::authenticationCode(challenge, p.request, p.joiner, now + 10, &invitation);
  EXPECT_EQ(code, approval.confirmationCode());
  EXPECT_EQ(code, expectedCode(challenge, p.joiner));
  EXPECT_EQ(DevicePairing::authenticationCode(challenge, p.request, p.joiner, now + 10), code);

  const auto finished = DevicePairing::finishApproval(approval, p.owner, approval.confirmationCode(), now + 20);
  const auto package = WrappedGroupKey::decode(finished.package.encoded());
  EXPECT_EQ(package.header(), challenge.packageTemplate().header());
  EXPECT_EQ(package.inspect(p.joiner, p.request.digest(), now + 30).code, code);
  const auto joined = DevicePairing::accept(package, challenge, p.request, p.joiner, code, now + 30, &invitation);
  EXPECT_EQ(joined.membership().digest(), finished.group.membership().digest());
  EXPECT_EQ(keyBytes(joined.key()), keyBytes(finished.group.key()));
  EXPECT_NE(keyBytes(joined.key()), keyBytes(p.group.key()));
  EXPECT_EQ(joined.membership().member(p.joiner.device()).permissions, DevicePermissions::all);
  EXPECT_EQ(joined.membership().statement().issuer, p.owner.device());

  // A third device joins the grown group.
  const auto third = testing::fixedIdentity(3, 3);
  const auto thirdRequest = PairRequest::create(third, now + 100);
  const auto thirdApproval =
      DevicePairing::beginApproval(thirdRequest, finished.group, p.owner, DevicePermissions::clipboard, now + 100);
  const auto thirdCode =
      DevicePairing::authenticationCode(thirdApproval.challenge(), thirdRequest, third, now + 101, &invitation);
  EXPECT_EQ(thirdCode, thirdApproval.confirmationCode());
  const auto thirdFinished = DevicePairing::finishApproval(thirdApproval, p.owner, thirdCode, now + 102);
  const auto thirdJoined = DevicePairing::accept(thirdFinished.package, thirdApproval.challenge(), thirdRequest, third,
                                                 thirdCode, now + 103, &invitation);
  EXPECT_EQ(thirdJoined.membership().statement().members.size(), 3u);
  EXPECT_EQ(thirdJoined.membership().member(third.device()).permissions, DevicePermissions::clipboard);
  EXPECT_EQ(keyBytes(thirdJoined.key()), keyBytes(thirdFinished.group.key()));

  // The first joiner receives the new key in a rotation package.
  const auto rotation = WrappedGroupKey::seal(thirdFinished.group, p.joiner.device(), Bytes(32, 0), p.owner, now + 104,
                                              now + 104 + 2'592'000);
  const auto rotated = rotation.package.openRotation(p.joiner, joined.membership(), now + 105);
  EXPECT_EQ(rotated.membership().digest(), thirdFinished.group.membership().digest());
  EXPECT_EQ(keyBytes(rotated.key()), keyBytes(thirdFinished.group.key()));
}

TEST(DevicePairing, ApprovalTiming) {
  // Approved 100 s after the request was made: the challenge ends with the request.
  Pairing p;
  EXPECT_EQ(p.begin(now + 100).challenge().expiresAt(), now + 600);
  EXPECT_EQ(p.begin(now).challenge().expiresAt(), now + 600);
  EXPECT_FAILURE(p.begin(now + 600), PairingError::expired);

  // Approved before the request's issue, within the skew: it ends first.
  const auto early = p.begin(now - 200);
  EXPECT_EQ(early.challenge().expiresAt(), now + 400);
  EXPECT_NO_THROW(DevicePairing::authenticationCode(early.challenge(), p.request, p.joiner, now + 399));
  EXPECT_FAILURE(DevicePairing::authenticationCode(early.challenge(), p.request, p.joiner, now + 400),
                 PairingError::malformed);
  EXPECT_NO_THROW(p.request.validate(now + 400));
  EXPECT_FAILURE(p.begin(now - 301), PairingError::expired);

  // finishApproval checks time first, whatever the code.
  const auto approval = p.begin();
  const std::string right = approval.confirmationCode();
  EXPECT_NO_THROW(DevicePairing::finishApproval(approval, p.owner, right, now + 599));
  for (const std::string& code : {right, std::string("000000"), std::string()}) {
    EXPECT_FAILURE(DevicePairing::finishApproval(approval, p.owner, code, now + 600), PairingError::expired);
  }

  // At the largest times the request's window still holds.
  const auto max = std::numeric_limits<std::uint64_t>::max();
  Pairing late;
  late.request = PairRequest::create(late.joiner, max - 600);
  const auto lateApproval = late.begin(max - 600);
  EXPECT_EQ(lateApproval.challenge().expiresAt(), max);
  const auto lateCode =
      DevicePairing::authenticationCode(lateApproval.challenge(), late.request, late.joiner, max - 1);
  EXPECT_EQ(lateCode, lateApproval.confirmationCode());
}

TEST(DevicePairing, HandshakeRefusals) {
  Pairing p;
  const auto approval = p.begin();
  const auto& challenge = approval.challenge();
  const std::string code = approval.confirmationCode();

  // The approving device is already a member, and stays refused with new keys.
  auto ownDevice = PairRequest::create(testing::fixedIdentity(9), now);
  ownDevice.member.device = p.owner.device();
  ownDevice.signature = testing::fixedIdentity(9).signingKey().sign(ownDevice.canonical());
  EXPECT_FAILURE(DevicePairing::beginApproval(ownDevice, p.group, p.owner, DevicePermissions::all, now),
                 MembershipError::malformed);
  // Only a full member of the group approves.
  EXPECT_FAILURE(DevicePairing::beginApproval(p.request, p.group, testing::fixedIdentity(5), DevicePermissions::all, now),
                 MembershipError::notMember);
  auto forged = p.request;
  forged.challenge[0] ^= 1;
  EXPECT_FAILURE(DevicePairing::beginApproval(forged, p.group, p.owner, DevicePermissions::all, now),
                 PairingError::invalidSignature);

  const std::string otherDigit = code.substr(0, 5) + (code[5] == '0' ? "1" : "0");
  for (const std::string& wrong : {code + "0", code.substr(0, 5), otherDigit, " " + code.substr(1)}) {
    SCOPED_TRACE(wrong);
    EXPECT_FAILURE(DevicePairing::finishApproval(approval, p.owner, wrong, now), PairingError::confirmationMismatch);
  }
  // Only the statement's issuer finishes.
  EXPECT_FAILURE(DevicePairing::finishApproval(approval, p.joiner, code, now), MembershipError::notMember);

  const auto finished = DevicePairing::finishApproval(approval, p.owner, code, now);
  for (const std::string& wrong : {code + "0", std::string("12345")}) {
    EXPECT_FAILURE(DevicePairing::accept(finished.package, challenge, p.request, p.joiner, wrong, now),
                   PairingError::confirmationMismatch);
  }

  // A package for this device from another approval of the same request.
  const auto other = p.begin();
  const auto otherPackage = DevicePairing::finishApproval(other, p.owner, other.confirmationCode(), now).package;
  EXPECT_NO_THROW(otherPackage.inspect(p.joiner, p.request.digest(), now));
  EXPECT_FAILURE(DevicePairing::accept(otherPackage, challenge, p.request, p.joiner, code, now),
                 PairingError::wrongRecipient);

  // Another device holding this device's request and challenge.
  const auto stranger = testing::fixedIdentity(6, 6);
  EXPECT_FAILURE(DevicePairing::authenticationCode(challenge, p.request, stranger, now), PairingError::malformed);
  // A request of another device with this device's challenge.
  const auto strangerRequest = PairRequest::create(stranger, now);
  EXPECT_FAILURE(DevicePairing::authenticationCode(challenge, strangerRequest, p.joiner, now), PairingError::malformed);
  // Same device, other request: the context differs.
  const auto second = PairRequest::create(p.joiner, now);
  EXPECT_FAILURE(DevicePairing::authenticationCode(challenge, second, p.joiner, now), PairingError::malformed);
  EXPECT_FAILURE(DevicePairing::accept(finished.package, challenge, second, p.joiner, code, now), PairingError::malformed);
}

TEST(PairingChallenge, ValidationAndForm) {
  Pairing p;
  const auto approval = p.begin();
  const auto& valid = approval.challenge();
  EXPECT_NO_THROW(valid.validate(p.request, p.joiner, now));

  auto refuses = [&](const std::string& name, const std::function<void(WrappedGroupKey&)>& change, auto error) {
    SCOPED_TRACE(name);
    auto t = valid.packageTemplate();
    change(t);
    EXPECT_FAILURE(PairingChallenge(t).validate(p.request, p.joiner, now), error);
  };
  const auto& signedStatement = approval.group().membership().statement();
  refuses("rotation purpose", [](auto& t) { t.purpose = WrappedKeyPurpose::rotation; }, PairingError::malformed);
  refuses("sealed key present", [](auto& t) { t.sealedKey.assign(60, 1); }, PairingError::malformed);
  refuses("another recipient", [](auto& t) { t.recipient = uuidOf(0x777); }, PairingError::malformed);
  refuses("another context", [](auto& t) { t.context[0] ^= 1; }, PairingError::malformed);
  refuses("outliving the request", [](auto& t) { t.expiresAt += 1; }, PairingError::malformed);
  refuses("signed statement", [&](auto& t) { t.membership.signature = signedStatement.signature; }, PairingError::malformed);
  refuses("broken statement", [](auto& t) { t.membership.epoch += 1; }, MembershipError::malformed);
  refuses("this device listed with other keys",
          [](auto& t) {
            for (auto& m : t.membership.members) {
              if (m.device == uuidOf(0x102)) m.exchangePublic = testing::fixedIdentity(7).exchangeKey().publicKey().raw();
            }
          },
          PairingError::wrongRecipient);
  refuses("successor without history", [](auto& t) { t.membership.history.reset(); }, MembershipError::malformed);
  refuses("history of another owner",
          [](auto& t) {
            auto& root = t.membership.history->front();
            root.signature = testing::fixedIdentity(4, 4).ownerSigningKey().sign(root.canonical());
          },
          MembershipError::invalidSignature);
  refuses("template signature changed", [](auto& t) { t.signature[0] ^= 1; }, PairingError::invalidSignature);
  refuses("template signature short", [](auto& t) { t.signature.pop_back(); }, PairingError::invalidSignature);
  // An expired template is malformed here, not expired.
  EXPECT_FAILURE(valid.validate(p.request, p.joiner, valid.expiresAt()), PairingError::malformed);

  // The wire form: only unsealed templates of unsigned statements.
  const Bytes wire = valid.encoded();
  EXPECT_EQ(PairingChallenge::decode(wire).encoded(), wire);
  auto signedTemplate = valid.packageTemplate();
  signedTemplate.membership.signature = signedStatement.signature;
  EXPECT_FAILURE(PairingChallenge(signedTemplate).encoded(), PairingError::malformed);
  auto sealedTemplate = valid.packageTemplate();
  sealedTemplate.sealedKey.assign(60, 1);
  EXPECT_FAILURE(PairingChallenge(sealedTemplate).encoded(), PairingError::malformed);
  for (const auto& t : {signedTemplate, sealedTemplate}) {
    const auto forged = json::write(json::Value{{"template", t.toJson()}});
    EXPECT_FAILURE(PairingChallenge::decode(viewOf(forged)), PairingError::malformed);
  }
  auto stranger = valid.packageTemplate();
  stranger.recipient = uuidOf(0x777);
  EXPECT_FAILURE(PairingChallenge::decode(viewOf(json::write(json::Value{{"template", stranger.toJson()}}))),
                 PairingError::wrongRecipient);
  EXPECT_FAILURE(PairingChallenge::decode(viewOf("{}")), json::JsonError::missingKey);
  std::string padded = textOf(wire);
  padded.resize(PairingChallenge::maximumEncodedBytes, ' ');
  EXPECT_NO_THROW(PairingChallenge::decode(viewOf(padded)));
  padded.push_back(' ');
  EXPECT_FAILURE(PairingChallenge::decode(viewOf(padded)), PairingError::malformed);
}

TEST(DevicePairing, JoiningSideChecksTheInvitedGroup) {
  // A group of another owner answers this device's request: in itself valid.
  Pairing p;
  const auto invitation = p.group.membership().anchor();
  const auto foreignOwner = testing::fixedIdentity(4, 4);
  const auto foreign = GroupSetup::create(foreignOwner);
  const auto approval =
      DevicePairing::beginApproval(p.request, foreign, foreignOwner, DevicePermissions::all, now);
  const auto& challenge = approval.challenge();
  const auto code = approval.confirmationCode();
  EXPECT_EQ(DevicePairing::authenticationCode(challenge, p.request, p.joiner, now), code);
  const auto package = DevicePairing::finishApproval(approval, foreignOwner, code, now).package;
  EXPECT_NO_THROW(DevicePairing::accept(package, challenge, p.request, p.joiner, code, now));

  EXPECT_FAILURE(DevicePairing::authenticationCode(challenge, p.request, p.joiner, now, &invitation),
                 MembershipError::wrongOwner);
  EXPECT_FAILURE(DevicePairing::accept(package, challenge, p.request, p.joiner, code, now, &invitation),
                 MembershipError::wrongOwner);
  // The same group id under another owner key is refused too.
  auto sameGroup = invitation;
  sameGroup.group = challenge.anchor().group;
  EXPECT_FAILURE(DevicePairing::authenticationCode(challenge, p.request, p.joiner, now, &sameGroup),
                 MembershipError::wrongOwner);
}

}  // namespace
}  // namespace quillix
