#include <gtest/gtest.h>

#include <string>

#include "kit/identity/membership/membership_error.h"
#include "kit/identity/pairing/device_invitation.h"
#include "kit/identity/pairing/device_pairing.h"
#include "kit/identity/pairing/pairing_error.h"
#include "kit/identity/pairing/quick_pair_claim.h"
#include "kit/identity/pairing/quick_pair_qr.h"
#include "kit/identity/replica/replica_store_error.h"
#include "kit/identity/replica/secure_replica_store.h"
#include "platform/crypto/random.h"
#include "platform/crypto/sha256.h"
#include "testing/expect_failure.h"
#include "testing/replica_fixtures.h"
#include "testing/temporary_home.h"

namespace quillix {
namespace {

constexpr std::uint64_t now = 1'800'000'000;
const char* const relayEndpoint = "https://relay.example/base";

Bytes keyBytes(const crypto::SymmetricKey& key) { return Bytes(key.bytes().begin(), key.bytes().end()); }

std::string otherCode(std::string code) {
  code[0] = code[0] == '9' ? '0' : static_cast<char>(code[0] + 1);
  return code;
}

const WrappedGroupKey& packageFor(const std::vector<WrappedGroupKey>& packages, const encoding::Uuid& device) {
  for (const auto& package : packages) {
    if (package.recipient == device) return package;
  }
  throw std::runtime_error("no package for the device");
}

// What the carrier hands on: a record rebuilt from the bytes it carried.
WrappedGroupKey carried(const WrappedGroupKey& package) { return WrappedGroupKey::decode(package.encoded()); }

// Device A founds a group; B and C are the user's other devices, each with
// an identity and a replica of its own; H is a device of a hostile carrier
// with a group of its own. Between devices only the bytes a relay would
// carry move.
class ThreeDevices : public ::testing::Test {
 protected:
  void SetUp() override {
    replicaA.initializeGroup(founded);
    replicaH.initializeGroup(hostileGroup);
  }

  encoding::Uuid group() const { return founded.membership().anchor().group; }
  std::string joinLink() const {
    return DeviceInvitation(Url::parse(relayEndpoint), founded.membership().anchor()).link(false).text();
  }

  // A approves `received` (the request as it reached A), the joiner shows
  // its code, A's user confirms that code, A stages, the admission is
  // published and committed, and the joiner accepts its package.
  AdmissionBundle admit(const testing::ReplicaDevice& joiner, SecureReplicaStore& replica,
                        const DeviceInvitation& invitation, const PairRequest& own, const PairRequest& received,
                        std::uint64_t at) {
    const auto view = replicaA.beginPairing(received, group(), DevicePermissions::all, at);
    const PairingChallenge challenge = PairingChallenge::decode(view.challenge.encoded());
    const std::string shown =
        DevicePairing::authenticationCode(challenge, own, joiner.identity, at + 1, &invitation.anchor);
    EXPECT_EQ(shown, replicaA.pendingApproval(view.session, at + 1).code);

    const AdmissionBundle published =
        AdmissionBundle::decode(replicaA.stageAdmission(view.session, shown, at + 2).encoded());
    replicaA.commitAdmission(view.session, shown, at + 3);
    replica.acceptPairing(carried(published.packages.front()), challenge, own, invitation.anchor, shown, at + 4);
    return published;
  }

  void expectSameGroup(SecureReplicaStore& first, SecureReplicaStore& second) {
    const GroupSetup one = first.group(group());
    const GroupSetup two = second.group(group());
    EXPECT_EQ(one.membership().digest(), two.membership().digest());
    EXPECT_EQ(keyBytes(one.key()), keyBytes(two.key()));
  }

  static std::vector<Bytes> rows(const testing::ReplicaDevice& device) { return testing::pairingRows(device); }

  // A claim of `ticket` as the relay answers A's poll, read from its JSON.
  QuickPairClaim claimFromRelay(const encoding::Uuid& ticket, const PairRequest& request, std::uint64_t at) const {
    const std::string json = R"({"ticket":")" + ticket.text() + R"(","sponsor":")" + a.identity.device().text() +
                             R"(","expiresAt":)" + std::to_string(at + 300) + R"(,"request":)" +
                             json::write(request.toJson()) + "}";
    return QuickPairClaim::fromJson(json::parse(json));
  }

  // A clipboard item sent by A in its current epoch, as its outbox wire.
  Bytes sendFromA(const std::string& text, std::uint64_t at) {
    replicaA.enqueue(bytesOf(text), SyncDomain::clipboard, group(), true, at, encoding::Uuid::random());
    const auto wires = replicaA.pendingMessages(group(), {SyncDomain::clipboard}, at);
    return wires.back();
  }

  testing::TemporaryHome home;
  testing::ReplicaDevice a{home.root(), "device-a"};
  testing::ReplicaDevice b{home.root(), "device-b"};
  testing::ReplicaDevice c{home.root(), "device-c"};
  testing::ReplicaDevice h{home.root(), "device-h"};
  SecureReplicaStore replicaA = a.open();
  SecureReplicaStore replicaB = b.open();
  SecureReplicaStore replicaC = c.open();
  SecureReplicaStore replicaH = h.open();
  GroupSetup founded = GroupSetup::create(a.identity);
  GroupSetup hostileGroup = GroupSetup::create(h.identity);
};

TEST_F(ThreeDevices, JoinLinksThenAThirdDeviceAndTheNewEpochOpensEverywhere) {
  const std::string link = joinLink();
  const DeviceInvitation atB = DeviceInvitation::decode(link, false);
  const PairRequest requestB = PairRequest::create(b.identity, now);
  const AdmissionBundle first = admit(b, replicaB, atB, requestB, PairRequest::decode(requestB.encoded()), now);
  EXPECT_EQ(first.packages.size(), 2u);
  expectSameGroup(replicaA, replicaB);

  const DeviceInvitation atC = DeviceInvitation::decode(link, false);
  const PairRequest requestC = PairRequest::create(c.identity, now + 100);
  const AdmissionBundle second = admit(c, replicaC, atC, requestC, PairRequest::decode(requestC.encoded()), now + 100);
  ASSERT_EQ(second.packages.size(), 3u);
  EXPECT_EQ(second.packages[0].recipient, c.identity.device());

  // B was not part of C's pairing: it learns the new epoch from its rotation package.
  const auto staleEpoch = replicaB.group(group()).membership().statement().epoch;
  replicaB.applyRotation(carried(packageFor(second.packages, b.identity.device())), now + 110);
  expectSameGroup(replicaA, replicaB);
  expectSameGroup(replicaA, replicaC);
  EXPECT_GT(replicaB.group(group()).membership().statement().epoch, staleEpoch);

  const Bytes wire = sendFromA("新的一轮", now + 120);
  EXPECT_EQ(replicaB.receive(wire, now + 121, true), ReceiveOutcome::applied);
  EXPECT_EQ(replicaC.receive(wire, now + 121, true), ReceiveOutcome::applied);
  for (SecureReplicaStore* replica : {&replicaB, &replicaC}) {
    const auto items = replica->clipboard(group(), now + 122);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].text, "新的一轮");
    EXPECT_EQ(items[0].sender, a.identity.device());
  }

  // A removes C: B follows, and A's next envelope no longer opens at C.
  const MemberChangeBundle removal = replicaA.prepareMemberChange(
      group(), {GroupMember(a.identity, DevicePermissions::all), GroupMember(b.identity, DevicePermissions::all)},
      now + 200);
  replicaA.applyRotation(*removal.localPackage, now + 201);
  replicaB.applyRotation(carried(packageFor(removal.packages, b.identity.device())), now + 201);
  expectSameGroup(replicaA, replicaB);
  const Bytes afterRemoval = sendFromA("只给留下的", now + 202);
  EXPECT_EQ(replicaB.receive(afterRemoval, now + 203, true), ReceiveOutcome::applied);
  const auto cBefore = rows(c);
  EXPECT_ANY_THROW(replicaC.receive(afterRemoval, now + 203, true));
  EXPECT_EQ(rows(c), cBefore);

  // The carrier replays B's older rotation package: refused, nothing changes.
  const auto bBefore = rows(b);
  EXPECT_ANY_THROW(replicaB.applyRotation(carried(packageFor(second.packages, b.identity.device())), now + 204));
  EXPECT_EQ(rows(b), bBefore);
}

TEST_F(ThreeDevices, QuickPairLinkAndAClaimFromTheRelay) {
  const QuickPairQR shownAtA{DeviceInvitation(Url::parse(relayEndpoint), founded.membership().anchor()),
                             encoding::Uuid::random(), crypto::randomBytes(32), now + 290};
  const std::string qrLink = shownAtA.link().text();

  for (const auto& [device, replica, at] : {std::tuple{&b, &replicaB, now + 1}, std::tuple{&c, &replicaC, now + 100}}) {
    const QuickPairQR scanned = QuickPairQR::decode(qrLink, at);
    EXPECT_EQ(scanned, shownAtA);
    const PairRequest own = PairRequest::create(device->identity, at);
    const QuickPairClaim claim = claimFromRelay(scanned.ticket, own, at);
    EXPECT_EQ(claim.ticket, shownAtA.ticket);
    admit(*device, *replica, scanned.invitation, own, claim.request, at);
    expectSameGroup(replicaA, *replica);
  }
  EXPECT_EQ(replicaA.group(group()).membership().statement().members.size(), 3u);
}

TEST_F(ThreeDevices, ASubstitutedRequestIsNeverAdmittedWithoutTheShownCode) {
  const PairRequest requestB = PairRequest::create(b.identity, now);
  const PairRequest requestH = PairRequest::create(h.identity, now);
  const auto view =
      replicaA.beginPairing(PairRequest::decode(requestH.encoded()), group(), DevicePermissions::all, now);
  const PairingChallenge challenge = PairingChallenge::decode(view.challenge.encoded());
  const MembershipAnchor& anchor = founded.membership().anchor();

  // B, whose request was replaced, can show no code for this challenge.
  EXPECT_FAILURE(DevicePairing::authenticationCode(challenge, requestB, b.identity, now + 1, &anchor),
                 PairingError::malformed);
  // The carrier's device can, but its code is only what A shows; without
  // A's user confirming it nothing is sealed for that device.
  const std::string carrierCode = DevicePairing::authenticationCode(challenge, requestH, h.identity, now + 1);
  EXPECT_EQ(carrierCode, view.code);
  const auto before = rows(a);
  for (const std::string& code : {otherCode(view.code), std::string(), std::string("000000x")}) {
    EXPECT_FAILURE(replicaA.stageAdmission(view.session, code, now + 2), PairingError::confirmationMismatch);
    EXPECT_FAILURE(replicaA.commitAdmission(view.session, code, now + 2), PairingError::confirmationMismatch);
    EXPECT_FAILURE(replicaA.finishPairing(view.session, code, now + 2), PairingError::confirmationMismatch);
  }
  EXPECT_ANY_THROW(replicaA.rotationPackage(group(), h.identity.device(), now + 2));
  EXPECT_EQ(rows(a), before);
  EXPECT_EQ(replicaA.group(group()).membership().digest(), founded.membership().digest());
  EXPECT_FALSE(replicaA.completedGrant(view.session, now + 2));

  // The user declines; B's own request then goes through.
  replicaA.discardAdmission(view.session);
  admit(b, replicaB, DeviceInvitation::decode(joinLink(), false), requestB, requestB, now + 10);
  expectSameGroup(replicaA, replicaB);
}

TEST_F(ThreeDevices, AJoinerEntersOnlyTheInvitedGroup) {
  const DeviceInvitation invitation = DeviceInvitation::decode(joinLink(), false);
  const PairRequest requestB = PairRequest::create(b.identity, now);

  // The carrier answers B's request from its own group, with records valid in themselves.
  const auto hostileView =
      replicaH.beginPairing(requestB, hostileGroup.membership().anchor().group, DevicePermissions::all, now);
  const AdmissionBundle hostile = replicaH.stageAdmission(hostileView.session, hostileView.code, now + 1);
  const PairingChallenge hostileChallenge = PairingChallenge::decode(hostileView.challenge.encoded());
  const WrappedGroupKey hostilePackage = carried(hostile.packages.front());
  EXPECT_EQ(DevicePairing::authenticationCode(hostileChallenge, requestB, b.identity, now + 2), hostileView.code);
  EXPECT_FAILURE(DevicePairing::authenticationCode(hostileChallenge, requestB, b.identity, now + 2, &invitation.anchor),
                 MembershipError::wrongOwner);

  const auto view = replicaA.beginPairing(requestB, group(), DevicePermissions::all, now + 2);
  const PairingChallenge challenge = PairingChallenge::decode(view.challenge.encoded());
  const AdmissionBundle genuine = replicaA.stageAdmission(view.session, view.code, now + 3);

  const auto before = rows(b);
  EXPECT_FAILURE(
      replicaB.acceptPairing(hostilePackage, hostileChallenge, requestB, invitation.anchor, hostileView.code, now + 4),
      MembershipError::wrongOwner);
  EXPECT_FAILURE(replicaB.acceptPairing(carried(genuine.packages.front()), hostileChallenge, requestB,
                                        invitation.anchor, hostileView.code, now + 4),
                 MembershipError::wrongOwner);
  EXPECT_FAILURE(replicaB.acceptPairing(hostilePackage, challenge, requestB, invitation.anchor, view.code, now + 4),
                 PairingError::wrongRecipient);
  EXPECT_EQ(rows(b), before);
  EXPECT_FAILURE(replicaB.group(hostileGroup.membership().anchor().group), ReplicaStoreError::missingGroup);

  // Nothing was consumed: the genuine package is still accepted, once.
  replicaA.commitAdmission(view.session, view.code, now + 5);
  replicaB.acceptPairing(carried(genuine.packages.front()), challenge, requestB, invitation.anchor, view.code, now + 6);
  expectSameGroup(replicaA, replicaB);
  EXPECT_FAILURE(replicaB.acceptPairing(carried(genuine.packages.front()), challenge, requestB, invitation.anchor,
                                        view.code, now + 7),
                 ReplicaStoreError::pairingConsumed);

  // Rotation packages of the carrier's group: one for its own group id is
  // unknown here, one claiming A's group id fails the stored anchor.
  replicaH.changeMembers(hostileGroup.membership().anchor().group, {GroupMember(h.identity, DevicePermissions::all),
                                                                    GroupMember(b.identity, DevicePermissions::all)});
  const auto afterJoin = rows(b);
  EXPECT_FAILURE(replicaB.applyRotation(carried(replicaH.rotationPackage(hostileGroup.membership().anchor().group,
                                                                         b.identity.device(), now + 8)),
                                        now + 8),
                 ReplicaStoreError::missingGroup);
  const MembershipAnchor forgedAnchor{group(), h.identity.ownerID(), h.identity.ownerSigningKey().publicKey().raw()};
  const SignedMembership forged = SignedMembership::sign(
      group(), h.identity.ownerID(), h.identity.ownerSigningKey(), 1,
      {GroupMember(h.identity, DevicePermissions::all), GroupMember(b.identity, DevicePermissions::all)});
  const GroupSetup forgedSetup(forgedAnchor.verify(forged), crypto::SymmetricKey::random());
  const WrappedGroupKey forgedPackage =
      WrappedGroupKey::seal(forgedSetup, b.identity.device(), Bytes(32, 0), h.identity, now + 8, now + 9000).package;
  EXPECT_FAILURE(replicaB.applyRotation(carried(forgedPackage), now + 9), MembershipError::wrongOwner);
  EXPECT_EQ(rows(b), afterJoin);
}

TEST_F(ThreeDevices, FlippedBytesOnTheWayAreRefused) {
  const DeviceInvitation invitation = DeviceInvitation::decode(joinLink(), false);
  const PairRequest requestB = PairRequest::create(b.identity, now);
  const auto view = replicaA.beginPairing(requestB, group(), DevicePermissions::all, now);
  const Bytes challengeWire = view.challenge.encoded();
  const Bytes packageWire = replicaA.stageAdmission(view.session, view.code, now + 1).packages.front().encoded();
  const PairingChallenge challenge = PairingChallenge::decode(challengeWire);
  const WrappedGroupKey package = WrappedGroupKey::decode(packageWire);

  const auto before = rows(b);
  const auto acceptFlipped = [&](const Bytes& wire, bool isPackage) {
    for (std::size_t i = 0; i < wire.size(); i += 3) {
      Bytes flipped = wire;
      flipped[i] ^= 0x01;
      EXPECT_ANY_THROW({
        if (isPackage) {
          replicaB.acceptPairing(WrappedGroupKey::decode(flipped), challenge, requestB, invitation.anchor, view.code,
                                 now + 2);
        } else {
          replicaB.acceptPairing(package, PairingChallenge::decode(flipped), requestB, invitation.anchor, view.code,
                                 now + 2);
        }
      }) << (isPackage ? "package" : "challenge")
         << " byte " << i;
    }
  };
  acceptFlipped(packageWire, true);
  acceptFlipped(challengeWire, false);
  EXPECT_EQ(rows(b), before);

  replicaA.commitAdmission(view.session, view.code, now + 3);
  replicaB.acceptPairing(package, challenge, requestB, invitation.anchor, view.code, now + 4);
  expectSameGroup(replicaA, replicaB);
}

}  // namespace
}  // namespace quillix
