#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kit/identity/envelope/secure_envelope.h"
#include "kit/identity/envelope/sync_security_error.h"
#include "kit/identity/pairing/group_setup.h"
#include "kit/identity/pairing/pair_request.h"
#include "kit/identity/replica/replica_store_error.h"
#include "kit/identity/membership/membership_anchor.h"
#include "kit/identity/membership/membership_error.h"
#include "kit/learning/capacity/learning_capacity_profile.h"
#include "kit/learning/model/learning_model.h"
#include "kit/relay/relay_client.h"
#include "kit/relay/relay_client_error.h"
#include "kit/relay/relay_sync_pass.h"
#include "platform/encoding/base64.h"
#include "platform/json/json.h"
#include "testing/expect_failure.h"
#include "testing/fake_relay.h"
#include "testing/identity_fixtures.h"
#include "testing/learning_fixtures.h"
#include "testing/loopback_https_server.h"
#include "testing/replica_fixtures.h"
#include "testing/relay_group_devices.h"
#include "testing/relay_pass_fixture.h"
#include "testing/temporary_home.h"

namespace quillix {
namespace {

using testing::uuidOf;

constexpr std::uint64_t kNow = testing::RelayGroupDevices::kNow;
constexpr SyncConsent kBoth{true, true};

// Group `id` claimed by B's own owner key: a statement that is not the group's.
SignedMembership foreignStatement(const encoding::Uuid& id, const DeviceIdentity& other) {
  return SignedMembership::sign(id, other.ownerID(), other.ownerSigningKey(), 1,
                                {GroupMember(other, DevicePermissions::all)});
}

VerifiedMembership verifiedOnItsOwn(const SignedMembership& statement) {
  return MembershipAnchor{statement.group, statement.ownerID, statement.ownerPublic}.verify(statement);
}

class RelaySyncPassTest : public testing::RelayPassTest {};

TEST_F(RelaySyncPassTest, ClipsTravelFromAToBOnceAndASecondPassMovesNothing) {
  clip("你好", 0xE1);
  clip("墨舟", 0xE2);
  const auto sent = passA();
  EXPECT_EQ(sent.submitted, 2);
  EXPECT_EQ(sent.received, 0);
  server.clearLog();
  const auto got = passB();
  EXPECT_EQ(got.received, 2);
  EXPECT_EQ(clipsAtB(), (std::vector<std::string>{"你好", "墨舟"}));
  EXPECT_TRUE(queuedForB().empty());
  // The relay's statement is the stored one: no package, nothing queued.
  EXPECT_EQ(operations(), (std::vector{RelayOperation::membership, RelayOperation::pull, RelayOperation::acknowledge,
                                       RelayOperation::acknowledge}));
  EXPECT_EQ(outboxOfB(), 0u);
  const auto again = passA();
  const auto againB = passB();
  EXPECT_EQ(again.submitted + again.received + againB.submitted + againB.received, 0);
}

TEST_F(RelaySyncPassTest, NoConsentEndsThePassBeforeAnyRelayCall) {
  clip("x", 0xE1);
  EXPECT_FAILURE(passA({false, false}), ReplicaStoreError::sharingDisabled);
  EXPECT_TRUE(server.log().empty());
}

TEST_F(RelaySyncPassTest, AStaleLeaseEndsThePassBeforeTheMembershipIsAsked) {
  SyncConsentGate gate(kBoth);
  const auto lease = gate.lease();
  gate.update(kBoth, [] {});
  EXPECT_FAILURE(RelaySyncPass::run(id, replicaA, *a.vault, client, kBoth, kNow, &gate, lease),
                 ReplicaStoreError::sharingDisabled);
  EXPECT_TRUE(server.log().empty());
}

TEST_F(RelaySyncPassTest, AnUpdateDuringThePullEndsThePassWithNothingApplied) {
  clip("held", 0xE1);
  ASSERT_EQ(passA().submitted, 1);
  SyncConsentGate gate(kBoth);
  testing::PullHookTransport transport(client);
  transport.afterPull = [&] { gate.update(kBoth, [] {}); };
  EXPECT_FAILURE(RelaySyncPass::run(id, replicaB, *b.vault, transport, kBoth, kNow, &gate, gate.lease()),
                 ReplicaStoreError::sharingDisabled);
  EXPECT_TRUE(clipsAtB().empty());
  EXPECT_EQ(queuedForB().size(), 1u);
  EXPECT_EQ(passB().received, 1);
}

TEST_F(RelaySyncPassTest, PushesEightAtATimeAndOnlyTheConsentedDomains) {
  for (unsigned i = 0; i < 11; ++i) clip("clip " + std::to_string(i), 0x100 + i);
  EXPECT_EQ(passA({true, false}).submitted, 0);
  EXPECT_EQ(passA().submitted, 8);
  EXPECT_EQ(passA().submitted, 3);
  EXPECT_EQ(passB().received, 2);
}

TEST_F(RelaySyncPassTest, AFailedPushKeepsItsEnvelopeQueued) {
  clip("one", 0xE1);
  clip("two", 0xE2);
  server.inject("/v1/groups/[^/]+/events", testing::Fault{.status = 503});
  EXPECT_FAILURE(passA(), RelayClientError::httpStatus);
  EXPECT_EQ(replicaA.pendingMessages(id, {SyncDomain::clipboard}, kNow).size(), 2u);
}

TEST_F(RelaySyncPassTest, ARotationOnTheRelayIsFollowedAndOffersLearningOnce) {
  struct Case {
    const char* name;
    SyncConsent consent;
    std::size_t learningQueued;
  };
  for (const auto& c : {Case{"learning consent", kBoth, 1}, Case{"clipboard alone", {false, true}, 0}}) {
    SCOPED_TRACE(c.name);
    const auto before = replicaB.group(id).membership().statement().revision;
    const auto change = replicaA.prepareMemberChange(
        id, {GroupMember(a.identity, DevicePermissions::all), GroupMember(b.identity, DevicePermissions::all)}, kNow);
    client.publishMemberChange(change);
    replicaA.applyRotation(*change.localPackage, kNow);
    server.clearLog();
    const auto result = passB(c.consent);
    EXPECT_EQ(replicaB.group(id).membership().statement().revision, before + 1);
    EXPECT_EQ(operations(), (std::vector{RelayOperation::membership, RelayOperation::keyPackage, RelayOperation::pull}));
    EXPECT_EQ(requestsOf("/events").size(), c.learningQueued);
    EXPECT_EQ(result.submitted, static_cast<int>(c.learningQueued));
    EXPECT_EQ(relay.group(id).queues[a.identity.device()].size(), c.learningQueued);
    if (c.learningQueued == 1) {
      EXPECT_EQ(passA().received, 1);
    }
  }
}

TEST_F(RelaySyncPassTest, APackageOfAnotherStatementLeavesTheStoredMembership) {
  const auto stored = replicaB.group(id).membership().digest();
  const auto other = replicaA.prepareMemberChange(
      id, {GroupMember(a.identity, DevicePermissions::all), GroupMember(b.identity, DevicePermissions::clipboard)}, kNow);
  const auto published = replicaA.prepareMemberChange(
      id, {GroupMember(a.identity, DevicePermissions::all), GroupMember(b.identity, DevicePermissions::all)}, kNow);
  client.publishMemberChange(published);
  relay.setPackage(id, other.packages.at(0));
  EXPECT_FAILURE(passB(), RelayClientError::rotationRequired);
  EXPECT_EQ(replicaB.group(id).membership().digest(), stored);
  EXPECT_TRUE(requestsOf("/events").empty());
}

TEST_F(RelaySyncPassTest, AStatementTheStoredGroupCannotAcceptEndsThePassWithNothingChanged) {
  struct Case {
    const char* name;
    SignedMembership served;
    MembershipError error;
  };
  const auto stored = replicaB.group(id).membership().digest();
  clip("waiting", 0xE1);
  ASSERT_EQ(passA().submitted, 1);
  for (const auto& c : {Case{"rolled back to the founding statement", founding, MembershipError::rollback},
                        Case{"another owner's", foreignStatement(id, b.identity), MembershipError::wrongOwner}}) {
    SCOPED_TRACE(c.name);
    relay.setHostility({.statement = c.served});
    server.clearLog();
    EXPECT_FAILURE(passB(), c.error);
    EXPECT_EQ(operations(), std::vector{RelayOperation::membership});
    EXPECT_EQ(replicaB.group(id).membership().digest(), stored);
    EXPECT_TRUE(clipsAtB().empty());
  }
}

// The relay keeps a statement only when it follows the one it holds, so a
// published change that does not is refused and the devices follow the one
// that does.
TEST_F(RelaySyncPassTest, StatementsThatDoNotFollowTheRelaysAreRefusedWithAConflict) {
  const std::vector<GroupMember> both{GroupMember(a.identity, DevicePermissions::all),
                                      GroupMember(b.identity, DevicePermissions::all)};
  const auto accepted = replicaA.prepareMemberChange(id, both, kNow);
  const auto rival = replicaA.prepareMemberChange(  // the same revision with other permissions
      id, {GroupMember(a.identity, DevicePermissions::all), GroupMember(b.identity, DevicePermissions::clipboard)}, kNow);
  client.publishMemberChange(accepted);
  struct Case {
    const char* name;
    std::function<void()> publish;
  };
  const std::vector<Case> cases = {
      {"a rival change of the same revision", [&] { client.publishMemberChange(rival); }},
      {"the founding statement put back", [&] { client.publishMembership(verifiedOnItsOwn(founding)); }},
      {"another owner's statement", [&] { client.publishMembership(verifiedOnItsOwn(foreignStatement(id, b.identity))); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.publish();
      ADD_FAILURE() << "accepted";
    } catch (const RelayClientFailure& failure) {
      EXPECT_EQ(failure.error(), RelayClientError::httpStatus);
      EXPECT_EQ(failure.status(), 409);
    }
  }
  replicaA.applyRotation(*accepted.localPackage, kNow);
  ASSERT_EQ(passB().received, 0);
  EXPECT_EQ(replicaB.group(id).membership().digest(), replicaA.group(id).membership().digest());
}

// The relay answers the joiner a whole package although the admission came
// compacted, and refuses an admission staged on a statement it has moved past.
TEST_F(RelaySyncPassTest, AnAdmissionReachesItsJoinerWholeAndAStaleOneIsRefused) {
  testing::ReplicaDevice c{home.root(), "device-c"};
  const auto stage = [&] {
    const auto view = replicaA.beginPairing(PairRequest::create(c.identity, kNow), id, DevicePermissions::all, kNow);
    return std::pair{view.session, replicaA.stageAdmission(view.session, view.code, kNow)};
  };
  const auto [staleSession, stale] = stage();
  const auto change = replicaA.prepareMemberChange(
      id, {GroupMember(a.identity, DevicePermissions::all), GroupMember(b.identity, DevicePermissions::clipboard)}, kNow);
  client.publishMemberChange(change);
  replicaA.applyRotation(*change.localPackage, kNow);
  try {
    client.publishAdmission(stale);
    ADD_FAILURE() << "accepted";
  } catch (const RelayClientFailure& failure) {
    EXPECT_EQ(failure.status(), 409);
  }
  replicaA.discardAdmission(staleSession);

  const auto [session, admission] = stage();
  client.publishAdmission(admission);
  const WrappedGroupKey package = client.keyPackage(id, c.identity, kNow);
  EXPECT_EQ(package.recipient, c.identity.device());
  EXPECT_EQ(package.membership.canonical(), admission.membership.canonical());
  EXPECT_EQ(package.toJson(), admission.packages.front().toJson());
}

TEST_F(RelaySyncPassTest, AClipAndLearningTravelFromAToB) {
  LearningModel learned(LearningCapacityProfiles::expanded10000());
  learned.record("mozhou", "墨舟", "device-a");
  replicaA.enqueue(learned.exported(), SyncDomain::learning, id, true, kNow, uuidOf(0xE1));
  clip("你好", 0xE2);
  EXPECT_EQ(passA().submitted, 2);
  EXPECT_EQ(passB().received, 2);
  EXPECT_EQ(clipsAtB(), std::vector<std::string>{"你好"});
  LearningModel atB(LearningCapacityProfiles::expanded10000());
  atB.merge(replicaB.learningArchive(id));
  ASSERT_NE(atB.find(LearningEntry::idOf("mozhou", "墨舟")), nullptr);
  EXPECT_EQ(atB.find(LearningEntry::idOf("mozhou", "墨舟"))->text, "墨舟");
  const auto againA = passA();
  const auto againB = passB();
  EXPECT_EQ(againA.submitted + againA.received + againB.submitted + againB.received, 0);
}

// B's own learning fills its group model to the row limit; A's word more
// is taken all the same, the least used of B's words giving way.
TEST_F(RelaySyncPassTest, LearningIntoAFullGroupModelMakesRoom) {
  const auto& profile = LearningCapacityProfiles::expanded10000();
  LearningModel full(profile);
  for (std::int64_t n = 0; n < profile.termRows(); ++n) {
    full.record(testing::readingOf(static_cast<std::size_t>(n)), "词" + std::to_string(n), "device-b");
  }
  replicaB.enqueue(full.exported(), SyncDomain::learning, id, true, kNow, uuidOf(0xB0));
  LearningModel more(profile);
  more.setDeviceCount("mozhou", "墨舟", "device-a", 5);
  replicaA.enqueue(more.exported(), SyncDomain::learning, id, true, kNow, uuidOf(0xE1));
  EXPECT_EQ(passA().submitted, 1);
  EXPECT_EQ(passB().received, 1);
  LearningModel atB(profile);
  atB.merge(replicaB.learningArchive(id));
  EXPECT_EQ(atB.entries().size(), 10'000u);
  EXPECT_NE(atB.find(LearningEntry::idOf("mozhou", "墨舟")), nullptr);
}

}  // namespace
}  // namespace quillix
