#include <gtest/gtest.h>

#include <string>

#include "kit/identity/membership/membership_error.h"
#include "kit/identity/pairing/pairing_error.h"
#include "kit/identity/replica/replica_store_error.h"
#include "kit/identity/replica/secure_replica_store.h"
#include "kit/identity/replica/stored_approval.h"
#include "platform/crypto/crypto_error.h"
#include "platform/crypto/sha256.h"
#include "platform/encoding/base64.h"
#include "platform/json/json_error.h"
#include "testing/expect_failure.h"
#include "testing/replica_fixtures.h"
#include "testing/temporary_home.h"

namespace quillix {
namespace {

constexpr std::uint64_t now = 1'800'000'000;
constexpr std::uint64_t largestTime = 9'223'372'036'854'775'807;
constexpr std::uint64_t largestRotationStart = 9'223'372'036'852'183'807;

Bytes keyBytes(const crypto::SymmetricKey& key) { return Bytes(key.bytes().begin(), key.bytes().end()); }

// The code with its first digit changed.
std::string otherCode(std::string code) {
  code[0] = code[0] == '9' ? '0' : static_cast<char>(code[0] + 1);
  return code;
}

// A request of `device` that reuses another request's session.
PairRequest sameSession(const PairRequest& original, const DeviceIdentity& device, std::uint64_t at) {
  PairRequest request = PairRequest::create(device, at);
  request.session = original.session;
  request.signature = device.signingKey().sign(request.canonical());
  return request;
}

std::vector<encoding::Uuid> recipients(const std::vector<WrappedGroupKey>& packages) {
  std::vector<encoding::Uuid> out;
  for (const auto& package : packages) out.push_back(package.recipient);
  return out;
}

// Device A holds a group it founded; B and C are devices that may join it.
class ReplicaPairing : public ::testing::Test {
 protected:
  void SetUp() override { replicaA.initializeGroup(founded); }

  encoding::Uuid group() const { return founded.membership().anchor().group; }
  GroupMember memberOf(const testing::ReplicaDevice& device) const {
    return GroupMember(device.identity, DevicePermissions::all);
  }
  PairApprovalView begin(const PairRequest& request, std::uint64_t at = now) {
    return replicaA.beginPairing(request, group(), DevicePermissions::all, at);
  }
  Bytes digestOf(SecureReplicaStore& replica) { return replica.group(group()).membership().digest(); }

  static std::vector<Bytes> rows(const testing::ReplicaDevice& device) { return testing::pairingRows(device); }
  static std::int64_t pendingRows(const testing::ReplicaDevice& device) {
    return ReplicaDatabase(device.file()).numbers("SELECT count(*) FROM pending").at(0);
  }

  testing::TemporaryHome home;
  testing::ReplicaDevice a{home.root(), "device-a"};
  testing::ReplicaDevice b{home.root(), "device-b"};
  testing::ReplicaDevice c{home.root(), "device-c"};
  SecureReplicaStore replicaA = a.open();
  SecureReplicaStore replicaB = b.open();
  GroupSetup founded = GroupSetup::create(a.identity);
  PairRequest requestB = PairRequest::create(b.identity, now);
};

TEST_F(ReplicaPairing, TheSameRequestAgainIsAnsweredFromTheStore) {
  const GroupSetup otherGroup = GroupSetup::create(a.identity);
  replicaA.initializeGroup(otherGroup);
  const auto first = begin(requestB, now + 1);
  EXPECT_EQ(first.session, requestB.session);
  EXPECT_EQ(first.code.size(), 6u);
  const auto before = rows(a);

  const auto again = begin(requestB, now + 2);
  EXPECT_EQ(again.session, first.session);
  EXPECT_EQ(again.challenge.encoded(), first.challenge.encoded());
  EXPECT_EQ(again.code, first.code);
  EXPECT_EQ(rows(a), before);

  // The same session for other permissions, another group or another request.
  EXPECT_FAILURE(replicaA.beginPairing(requestB, group(), DevicePermissions::clipboard, now + 2),
                 PairingError::malformed);
  EXPECT_FAILURE(
      replicaA.beginPairing(requestB, otherGroup.membership().anchor().group, DevicePermissions::all, now + 2),
      PairingError::malformed);
  EXPECT_FAILURE(begin(sameSession(requestB, c.identity, now + 2), now + 2), PairingError::malformed);
  EXPECT_FAILURE(begin(sameSession(requestB, b.identity, now + 2), now + 2), PairingError::malformed);
  EXPECT_EQ(rows(a), before);

  const auto shown = replicaA.pendingApproval(first.session, now + 3);
  EXPECT_EQ(shown.code, first.code);
  EXPECT_EQ(shown.challenge.encoded(), first.challenge.encoded());
  EXPECT_EQ(digestOf(replicaA), founded.membership().digest());
}

TEST_F(ReplicaPairing, OneApprovalPerGroupUntilItExpires) {
  const auto first = begin(requestB);
  try {
    begin(PairRequest::create(c.identity, now + 10), now + 10);
    ADD_FAILURE() << "a second approval of the group was stored";
  } catch (const ReplicaDatabaseFailure& failure) {
    EXPECT_EQ(failure.code(), 19);
  }
  EXPECT_EQ(replicaA.pendingApproval(first.session, now + 599).code, first.code);
  EXPECT_EQ(pendingRows(a), 1);

  // From the first approval's expiry on, any beginPairing removes it first.
  const auto later = begin(PairRequest::create(c.identity, now + 600), now + 600);
  EXPECT_NE(later.session, first.session);
  EXPECT_FAILURE(replicaA.pendingApproval(first.session, now + 600), PairingError::expired);
  EXPECT_EQ(pendingRows(a), 1);
  EXPECT_FAILURE(replicaA.stageAdmission(first.session, first.code, now + 601), PairingError::expired);
}

TEST_F(ReplicaPairing, AnApprovalExpiresWithItsRequest) {
  const auto view = begin(requestB, now + 100);
  EXPECT_EQ(view.challenge.expiresAt(), requestB.expiresAt);
  EXPECT_EQ(replicaA.pendingApproval(view.session, now + 599).code, view.code);
  EXPECT_FAILURE(replicaA.pendingApproval(view.session, now + 600), PairingError::expired);
  EXPECT_FAILURE(replicaA.stageAdmission(view.session, view.code, now + 600), PairingError::expired);
  EXPECT_FAILURE(replicaA.finishPairing(view.session, view.code, now + 600), PairingError::expired);
  EXPECT_FAILURE(replicaA.pendingApproval(encoding::Uuid::random(), now), PairingError::expired);
}

TEST_F(ReplicaPairing, FinishingKeepsTheGrantUntilItExpires) {
  const auto view = begin(requestB);
  const auto package = replicaA.finishPairing(view.session, view.code, now + 1);
  EXPECT_EQ(package.recipient, b.identity.device());
  EXPECT_EQ(package.header(), view.challenge.packageTemplate().header());
  EXPECT_EQ(replicaA.group(group()).membership().digest(), crypto::sha256(package.membership.canonical()));
  EXPECT_EQ(pendingRows(a), 0);
  const auto afterFinish = rows(a);

  EXPECT_EQ(replicaA.finishPairing(view.session, otherCode(view.code), now + 2).encoded(), package.encoded());
  EXPECT_EQ(replicaA.completedGrant(view.session, package.expiresAt - 1)->encoded(), package.encoded());
  EXPECT_EQ(rows(a), afterFinish);

  EXPECT_FAILURE(replicaA.finishPairing(view.session, view.code, package.expiresAt),
                 ReplicaStoreError::pairingConsumed);
  EXPECT_FALSE(replicaA.completedGrant(view.session, package.expiresAt));
  EXPECT_FALSE(replicaA.completedGrant(encoding::Uuid::random(), now));
  EXPECT_FAILURE(replicaA.finishPairing(encoding::Uuid::random(), view.code, now), ReplicaStoreError::pairingConsumed);
  EXPECT_EQ(rows(a), afterFinish);
}

TEST_F(ReplicaPairing, AGroupThatMovedRefusesTheApproval) {
  const auto view = begin(requestB);
  replicaA.changeMembers(group(), {memberOf(a), memberOf(c)});
  const auto before = rows(a);
  EXPECT_FAILURE(replicaA.finishPairing(view.session, view.code, now + 1), ReplicaStoreError::changedState);
  EXPECT_FAILURE(replicaA.stageAdmission(view.session, view.code, now + 1), ReplicaStoreError::changedState);
  EXPECT_FAILURE(replicaA.commitAdmission(view.session, view.code, now + 1), ReplicaStoreError::changedState);
  EXPECT_EQ(rows(a), before);
  EXPECT_EQ(replicaA.pendingApproval(view.session, now + 1).code, view.code);
}

TEST_F(ReplicaPairing, StagingWritesNothingAndCommittingMakesTheGroupCurrent) {
  const auto view = begin(requestB);
  const auto before = rows(a);
  const AdmissionBundle bundle = replicaA.stageAdmission(view.session, view.code, now + 1);
  EXPECT_EQ(rows(a), before);

  EXPECT_EQ(bundle.session, view.session);
  EXPECT_EQ(bundle.challenge.encoded(), view.challenge.encoded());
  EXPECT_EQ(bundle.membership.members.size(), 2u);
  ASSERT_EQ(recipients(bundle.packages), (std::vector{b.identity.device(), a.identity.device()}));
  const WrappedGroupKey& joiner = bundle.packages[0];
  EXPECT_EQ(joiner.purpose, WrappedKeyPurpose::pairing);
  EXPECT_EQ(joiner.context, requestB.digest());
  EXPECT_EQ(joiner.header(), view.challenge.packageTemplate().header());
  const WrappedGroupKey& own = bundle.packages[1];
  EXPECT_EQ(own.purpose, WrappedKeyPurpose::rotation);
  EXPECT_EQ(own.context, Bytes(32, 0));
  EXPECT_EQ(own.issuedAt, now + 1);
  EXPECT_EQ(own.expiresAt, now + 1 + 2'592'000);
  for (const auto& package : bundle.packages) {
    EXPECT_EQ(package.membership.canonical(), bundle.membership.canonical());
  }
  const GroupSetup staged = own.openRotation(a.identity, founded.membership(), now + 2);
  EXPECT_EQ(AdmissionBundle::decode(bundle.encoded()).encoded(), bundle.encoded());

  // A second staging seals afresh for the same statement and key.
  const AdmissionBundle again = replicaA.stageAdmission(view.session, view.code, now + 2);
  EXPECT_EQ(again.membership.canonical(), bundle.membership.canonical());
  EXPECT_NE(again.packages[0].sealedKey, joiner.sealedKey);

  // The expiry is not looked at again once staged.
  replicaA.commitAdmission(view.session, view.code, now + 5000);
  const GroupSetup current = replicaA.group(group());
  EXPECT_EQ(current.membership().digest(), staged.membership().digest());
  EXPECT_EQ(keyBytes(current.key()), keyBytes(staged.key()));
  EXPECT_EQ(pendingRows(a), 0);
  EXPECT_FAILURE(replicaA.commitAdmission(view.session, view.code, now + 5000), PairingError::expired);
}

TEST_F(ReplicaPairing, DiscardedAdmissionsCannotBeCommitted) {
  const auto view = begin(requestB);
  replicaA.discardAdmission(view.session);
  replicaA.discardAdmission(view.session);
  EXPECT_FAILURE(replicaA.commitAdmission(view.session, view.code, now + 1), PairingError::expired);
  EXPECT_FAILURE(replicaA.stageAdmission(view.session, view.code, now + 1), PairingError::expired);
  EXPECT_EQ(digestOf(replicaA), founded.membership().digest());
  // The group is free for another approval.
  begin(PairRequest::create(c.identity, now + 2), now + 2);
}

TEST_F(ReplicaPairing, NothingIsAdmittedWithoutTheShownCode) {
  const auto view = begin(requestB);
  const auto before = rows(a);
  for (const std::string& code : {std::string(), std::string("12345"), view.code + "0", otherCode(view.code),
                                  " " + view.code.substr(1), view.code.substr(0, 5) + " "}) {
    EXPECT_FAILURE(replicaA.stageAdmission(view.session, code, now + 1), PairingError::confirmationMismatch);
    EXPECT_FAILURE(replicaA.commitAdmission(view.session, code, now + 1), PairingError::confirmationMismatch);
    EXPECT_FAILURE(replicaA.finishPairing(view.session, code, now + 1), PairingError::confirmationMismatch);
  }
  EXPECT_EQ(rows(a), before);
  EXPECT_FALSE(replicaA.completedGrant(view.session, now + 1));
}

TEST_F(ReplicaPairing, StoredApprovalRecords) {
  const auto view = begin(requestB);
  const SealedRecord records(a.identity.storageKey(), a.identity.device());
  ReplicaDatabase database(a.file());
  const Bytes original = database.blobs("SELECT sealed FROM pending").at(0);
  const json::Value record = records.open(original, "pending", view.session);
  const auto store = [&](const json::Value& value, const encoding::Uuid& id) {
    database.run("UPDATE pending SET sealed=?", {ReplicaValue::blob(records.seal(value, "pending", id))});
  };
  const auto stage = [&] { return replicaA.stageAdmission(view.session, view.code, now + 1); };

  const std::pair<const char*, std::size_t> wrongSizes[] = {
      {"master", 31}, {"master", 33}, {"ephemeral", 31}, {"ephemeral", 0}};
  for (const auto& [key, size] : wrongSizes) {
    json::Value changed = record;
    changed[key] = encoding::base64(Bytes(size, 1));
    store(changed, view.session);
    EXPECT_FAILURE(stage(), ReplicaStoreError::corrupt);
  }
  for (const char* key : {"parentDigest", "membership", "master", "ephemeral", "challenge", "code"}) {
    json::Value changed = record;
    changed.erase(key);
    store(changed, view.session);
    EXPECT_FAILURE(stage(), json::JsonError::missingKey);
  }
  // Another row's record, or another kind, does not open.
  store(record, encoding::Uuid::random());
  EXPECT_FAILURE(stage(), crypto::CryptoError::authenticationFailure);
  database.run("UPDATE pending SET sealed=?", {ReplicaValue::blob(records.seal(record, "group", view.session))});
  EXPECT_FAILURE(replicaA.pendingApproval(view.session, now), crypto::CryptoError::authenticationFailure);

  // Unknown keys are ignored; the record rebuilds the same approval.
  json::Value extended = record;
  extended["later"] = json::Value::array();
  store(extended, view.session);
  const AdmissionBundle bundle = stage();
  EXPECT_EQ(bundle.challenge.encoded(), view.challenge.encoded());
  EXPECT_EQ(bundle.packages[0].header(), view.challenge.packageTemplate().header());
  const StoredApproval stored = StoredApproval::fromJson(extended);
  EXPECT_EQ(stored.code, view.code);
  EXPECT_EQ(stored.parentDigest, founded.membership().digest());
  EXPECT_EQ(stored.pending().group().membership().digest(), crypto::sha256(bundle.membership.canonical()));
}

TEST_F(ReplicaPairing, AJoinerAcceptsItsPackageOnce) {
  const auto view = begin(requestB);
  const AdmissionBundle bundle = replicaA.stageAdmission(view.session, view.code, now + 1);
  const MembershipAnchor& anchor = founded.membership().anchor();
  const auto before = rows(b);
  EXPECT_FAILURE(
      replicaB.acceptPairing(bundle.packages[0], view.challenge, requestB, anchor, otherCode(view.code), now + 2),
      PairingError::confirmationMismatch);
  EXPECT_FAILURE(replicaB.acceptPairing(bundle.packages[1], view.challenge, requestB, anchor, view.code, now + 2),
                 PairingError::wrongRecipient);
  EXPECT_EQ(rows(b), before);

  replicaB.acceptPairing(bundle.packages[0], view.challenge, requestB, anchor, view.code, now + 2);
  EXPECT_EQ(digestOf(replicaB), crypto::sha256(bundle.membership.canonical()));
  EXPECT_EQ(ReplicaDatabase(b.file()).numbers("SELECT expires FROM consumed_pairs").at(0),
            static_cast<std::int64_t>(requestB.expiresAt));
  const auto accepted = rows(b);
  EXPECT_FAILURE(replicaB.acceptPairing(bundle.packages[0], view.challenge, requestB, anchor, view.code, now + 3),
                 ReplicaStoreError::pairingConsumed);
  EXPECT_EQ(rows(b), accepted);
}

TEST_F(ReplicaPairing, MemberChangesBecomeCurrentOnlyWhenApplied) {
  replicaA.changeMembers(group(), {memberOf(a), memberOf(b)});
  const GroupSetup grown = replicaA.group(group());
  EXPECT_EQ(grown.membership().statement().members.size(), 2u);
  replicaB.initializeGroup(grown);

  const MemberChangeBundle without = replicaA.prepareMemberChange(group(), {memberOf(b), memberOf(c)}, now);
  EXPECT_FALSE(without.localPackage);
  EXPECT_EQ(recipients(without.packages), (std::vector{b.identity.device(), c.identity.device()}));
  for (const auto& package : without.packages) {
    EXPECT_EQ(package.purpose, WrappedKeyPurpose::rotation);
    EXPECT_EQ(package.expiresAt, now + 2'592'000);
    EXPECT_EQ(package.membership.canonical(), without.membership.canonical());
  }
  EXPECT_EQ(digestOf(replicaA), grown.membership().digest());

  const MemberChangeBundle with = replicaA.prepareMemberChange(group(), {memberOf(c), memberOf(a), memberOf(b)}, now);
  ASSERT_TRUE(with.localPackage);
  EXPECT_EQ(with.localPackage->recipient, a.identity.device());
  EXPECT_EQ(recipients(with.packages), (std::vector{c.identity.device(), b.identity.device()}));
  EXPECT_NE(with.membership.canonical(), without.membership.canonical());
  EXPECT_EQ(digestOf(replicaA), grown.membership().digest());

  replicaA.applyRotation(*with.localPackage, now + 1);
  replicaB.applyRotation(with.packages[1], now + 1);
  const GroupSetup atA = replicaA.group(group());
  EXPECT_EQ(atA.membership().digest(), crypto::sha256(with.membership.canonical()));
  EXPECT_EQ(replicaB.group(group()).membership().digest(), atA.membership().digest());
  EXPECT_EQ(keyBytes(replicaB.group(group()).key()), keyBytes(atA.key()));
  EXPECT_NE(keyBytes(atA.key()), keyBytes(grown.key()));

  // A competing change made from the old membership no longer applies.
  const auto beforeB = rows(b);
  EXPECT_ANY_THROW(replicaB.applyRotation(without.packages[0], now + 2));
  EXPECT_EQ(rows(b), beforeB);

  // The current key wrapped again for one member opens there to the same setup.
  const WrappedGroupKey again = replicaA.rotationPackage(group(), b.identity.device(), now + 3);
  EXPECT_EQ(again.membership.canonical(), with.membership.canonical());
  EXPECT_EQ(again.expiresAt, now + 3 + 2'592'000);
  replicaB.applyRotation(again, now + 4);
  EXPECT_EQ(keyBytes(replicaB.group(group()).key()), keyBytes(atA.key()));

  replicaA.changeMembers(group(), {memberOf(a)});
  const GroupSetup alone = replicaA.group(group());
  EXPECT_EQ(alone.membership().statement().members.size(), 1u);
  EXPECT_GT(alone.membership().statement().epoch, atA.membership().statement().epoch);
}

TEST_F(ReplicaPairing, RotationPackagesForOtherGroupsOrOfTheWrongPurpose) {
  SecureReplicaStore replicaC = c.open();
  const GroupSetup foreign = GroupSetup::create(c.identity);
  const encoding::Uuid foreignGroup = foreign.membership().anchor().group;
  replicaC.initializeGroup(foreign);
  replicaC.changeMembers(foreignGroup, {memberOf(c), memberOf(a)});
  const auto before = rows(a);
  EXPECT_FAILURE(replicaA.applyRotation(replicaC.rotationPackage(foreignGroup, a.identity.device(), now), now),
                 ReplicaStoreError::missingGroup);

  const auto view = begin(requestB);
  const AdmissionBundle bundle = replicaA.stageAdmission(view.session, view.code, now + 1);
  const auto staged = rows(a);
  EXPECT_FAILURE(replicaA.applyRotation(bundle.packages[0], now + 1), PairingError::malformed);
  EXPECT_EQ(rows(a), staged);
  EXPECT_NE(staged, before);
  EXPECT_FAILURE(replicaA.rotationPackage(foreignGroup, a.identity.device(), now), ReplicaStoreError::missingGroup);
  EXPECT_FAILURE(replicaA.prepareMemberChange(foreignGroup, {memberOf(a)}, now), ReplicaStoreError::missingGroup);
}

TEST_F(ReplicaPairing, TimesThatDoNotFitAreCorrupt) {
  const auto view = begin(requestB);
  const auto before = rows(a);
  const std::uint64_t tooLate = largestRotationStart + 1;
  EXPECT_FAILURE(replicaA.stageAdmission(view.session, view.code, tooLate), ReplicaStoreError::corrupt);
  EXPECT_FAILURE(replicaA.prepareMemberChange(group(), {memberOf(a), memberOf(b)}, tooLate),
                 ReplicaStoreError::corrupt);
  EXPECT_FAILURE(replicaA.rotationPackage(group(), b.identity.device(), tooLate), ReplicaStoreError::corrupt);
  EXPECT_FAILURE(replicaA.pendingApproval(view.session, largestTime + 1), ReplicaStoreError::corrupt);
  EXPECT_FAILURE(replicaA.finishPairing(view.session, view.code, largestTime + 1), ReplicaStoreError::corrupt);
  EXPECT_FAILURE(replicaA.completedGrant(view.session, largestTime + 1), ReplicaStoreError::corrupt);
  EXPECT_EQ(rows(a), before);

  const WrappedGroupKey latest = replicaA.rotationPackage(group(), a.identity.device(), largestRotationStart);
  EXPECT_EQ(latest.expiresAt, largestTime);
}

}  // namespace
}  // namespace quillix
