#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "kit/identity/envelope/secure_envelope.h"
#include "kit/identity/envelope/sync_security_error.h"
#include "kit/identity/identity_store_error.h"
#include "kit/identity/pairing/group_setup.h"
#include "kit/identity/replica/replica_store_error.h"
#include "kit/relay/relay_client_error.h"
#include "kit/relay/relay_sync_pass.h"
#include "platform/encoding/base64.h"
#include "platform/json/json.h"
#include "testing/expect_failure.h"
#include "testing/lock_holder.h"
#include "testing/raw_database.h"
#include "testing/relay_pass_fixture.h"

namespace quillix {
namespace {

using testing::RelayPassTest;
using testing::uuidOf;

constexpr std::uint64_t kNow = RelayPassTest::kNow;
constexpr SyncConsent kBoth = RelayPassTest::kBoth;

std::vector<GroupMember> bothDevices(const RelayPassTest& t) {
  return {GroupMember(t.a.identity, DevicePermissions::all), GroupMember(t.b.identity, DevicePermissions::all)};
}

// A's member change published and followed at A, not yet at B.
void rotateAtA(RelayPassTest& t, std::vector<GroupMember> members) {
  const auto change = t.replicaA.prepareMemberChange(t.id, members, kNow);
  t.client.publishMemberChange(change);
  t.replicaA.applyRotation(*change.localPackage, kNow);
}

// ---- Events that can never be processed ----------------------------------

// Every table's case prints as its name.
template <typename Case>
  requires requires(const Case& c) { c.name; }
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

struct Poisoned {
  encoding::Uuid event;
  std::uint64_t at = kNow;  // when B's pass runs
  int submitted = 1;        // B's own clip, and a rotation's learning event
};

struct PoisonCase {
  const char* name;
  std::function<Poisoned(RelayPassTest&)> poison;
};

Poisoned spoiledClip(RelayPassTest& t, const std::function<void(json::Value&)>& spoil) {
  const auto event = uuidOf(0xE1);
  t.clip("spoiled", 0xE1);
  json::Value wire = json::parse(t.queuedAtA(event));
  spoil(wire);
  t.relay.deliver(t.id, t.b.identity.device(), {event, 2, json::write(wire)});
  return {event};
}

const PoisonCase kPoisonCases[] = {
    {"FlippedCiphertextByte",
     [](RelayPassTest& t) {
       return spoiledClip(t, [](json::Value& wire) {
         Bytes ciphertext = encoding::fromBase64(wire["ciphertext"].get<std::string>());
         ciphertext[0] ^= 1;
         wire["ciphertext"] = encoding::base64(ciphertext);
       });
     }},
    {"FailsTheEnvelopesChecksButNamesItsEvent",
     [](RelayPassTest& t) {
       return spoiledClip(t, [](json::Value& wire) { wire["signature"] = encoding::base64(Bytes(3, 1)); });
     }},
    {"HeldPastItsExpiry",
     [](RelayPassTest& t) {
       const auto event = uuidOf(0xE1);
       t.replicaA.enqueue(bytesOf("brief"), SyncDomain::clipboard, t.id, true, kNow, event, kNow + 60);
       EXPECT_EQ(t.passA().submitted, 1);
       t.relay.setClock(kNow + 61);
       return Poisoned{event, kNow + 61};
     }},
    {"FromASenderRemovedSince",
     [](RelayPassTest& t) {
       // C joins, sends a clip to A and B, and is removed before B reads it.
       testing::ReplicaDevice c{t.home.root(), "device-c"};
       SecureReplicaStore replicaC = c.open();
       const auto joined = t.replicaA.group(t.id).membership();
       auto members = bothDevices(t);
       members.emplace_back(c.identity, DevicePermissions::all);
       const auto change = t.replicaA.prepareMemberChange(t.id, members, kNow);
       t.client.publishMemberChange(change);
       t.replicaA.applyRotation(*change.localPackage, kNow);
       for (const auto& package : change.packages) {
         if (package.recipient == t.b.identity.device()) t.replicaB.applyRotation(package, kNow);
         if (package.recipient == c.identity.device()) {
           replicaC.initializeGroup(package.openRotation(c.identity, joined, kNow));
         }
       }
       const auto event = uuidOf(0xC1);
       replicaC.enqueue(bytesOf("from c"), SyncDomain::clipboard, t.id, true, kNow, event);
       EXPECT_EQ(RelaySyncPass::run(t.id, replicaC, *c.vault, t.client, kBoth, kNow).submitted, 1);
       rotateAtA(t, bothDevices(t));
       // B follows the removal: its clip of the old epoch is dropped, its learning offered.
       return Poisoned{event, kNow, 1};
     }},
};

class NeverProcessedTest : public RelayPassTest, public ::testing::WithParamInterface<PoisonCase> {};

// Acknowledged once, not counted, and the pass goes on to push its own.
TEST_P(NeverProcessedTest, IsAcknowledgedOnceAndThePassGoesOn) {
  const Poisoned poisoned = GetParam().poison(*this);
  replicaB.enqueue(bytesOf("mine"), SyncDomain::clipboard, id, true, kNow, uuidOf(0xB1));
  server.clearLog();
  const auto result = passB(kBoth, poisoned.at);
  EXPECT_EQ(result.received, 0);
  EXPECT_EQ(result.submitted, poisoned.submitted);
  EXPECT_EQ(acknowledgements(), std::vector<std::vector<encoding::Uuid>>{{poisoned.event}});
  EXPECT_TRUE(queuedForB().empty());
  EXPECT_TRUE(clipsAtB().empty());
  EXPECT_EQ(outboxOfB(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Events, NeverProcessedTest, ::testing::ValuesIn(kPoisonCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Events that may still be processed later ----------------------------

using PassError = std::variant<SyncSecurityError, ReplicaStoreError, IdentityStoreError>;

struct RetryCase {
  const char* name;
  // Queues A's clip for B and makes B's next pass fail; gives what ends that.
  std::function<std::function<void()>(RelayPassTest&, testing::PullHookTransport&)> hold;
  PassError error;
};

void clipForB(RelayPassTest& t) {
  t.clip("later", 0xE1);
  EXPECT_EQ(t.passA().submitted, 1);
}

const RetryCase kRetryCases[] = {
    {"OfTheNextEpochBeforeItsStatement",
     [](RelayPassTest& t, testing::PullHookTransport&) -> std::function<void()> {
       const auto held = t.replicaB.group(t.id).membership().statement();
       rotateAtA(t, bothDevices(t));
       clipForB(t);
       t.relay.setHostility({.statement = held});
       return [&t] { t.relay.setHostility({}); };
     },
     SyncSecurityError::wrongGroupOrEpoch},
    {"WhileTheDatabaseIsLockedAfterThePull",
     [](RelayPassTest& t, testing::PullHookTransport& transport) -> std::function<void()> {
       clipForB(t);
       auto other = std::make_shared<testing::RawDatabase>(t.b.file());
       transport.afterPull = [other] { EXPECT_EQ(other->run("BEGIN IMMEDIATE"), 0); };
       return [other] { EXPECT_EQ(other->run("ROLLBACK"), 0); };
     },
     ReplicaStoreError::database},
    {"WhileAnotherProcessHoldsTheIdentity",
     [](RelayPassTest& t, testing::PullHookTransport&) -> std::function<void()> {
       clipForB(t);
       std::shared_ptr<testing::ChildProcess> holder =
           testing::holdLockInAnotherProcess(t.home.root() / "device-b" / "Identity" / "identity.lock");
       return [holder]() mutable { holder.reset(); };
     },
     IdentityStoreError::busy},
};

class RetriedLaterTest : public RelayPassTest, public ::testing::WithParamInterface<RetryCase> {};

// Not acknowledged: the pass ends, and a later pass applies the event.
TEST_P(RetriedLaterTest, EndsThePassUnacknowledgedAndAppliesLater) {
  testing::PullHookTransport transport(client);
  auto release = GetParam().hold(*this, transport);
  server.clearLog();
  std::visit([&](auto error) { EXPECT_FAILURE(passB(kBoth, kNow, &transport), error); }, GetParam().error);
  EXPECT_TRUE(acknowledgements().empty());
  EXPECT_EQ(queuedForB(), std::vector{uuidOf(0xE1)});
  release();
  transport.afterPull = nullptr;
  EXPECT_EQ(passB().received, 1);
  EXPECT_EQ(clipsAtB(), std::vector<std::string>{"later"});
  EXPECT_TRUE(queuedForB().empty());
}

INSTANTIATE_TEST_SUITE_P(Events, RetriedLaterTest, ::testing::ValuesIn(kRetryCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- A relay that answers the pull out of turn ----------------------------

struct MisbehaviourCase {
  const char* name;
  std::function<void(RelayPassTest&)> arrange;
  SyncConsent consent = kBoth;
};

const MisbehaviourCase kMisbehaviourCases[] = {
    {"AThirdEvent",
     [](RelayPassTest& t) {
       for (unsigned i = 0; i < 3; ++i) t.clip("clip " + std::to_string(i), 0xE1 + i);
       EXPECT_EQ(t.passA().submitted, 3);
       t.relay.setHostility({.ignoreLimit = true});
     }},
    {"AnEventOfAnotherGroup",
     [](RelayPassTest& t) {
       const GroupSetup other = GroupSetup::create(t.a.identity);
       const auto otherID = other.membership().anchor().group;
       t.replicaA.initializeGroup(other);
       const auto envelope = t.replicaA.enqueue(bytesOf("elsewhere"), SyncDomain::clipboard, otherID, true, kNow,
                                                uuidOf(0xE1));
       const auto wires = t.replicaA.pendingMessages(otherID, {SyncDomain::clipboard}, kNow);
       ASSERT_EQ(wires.size(), 1u);
       t.relay.deliver(t.id, t.b.identity.device(), {envelope.event, 2, textOf(wires.front())});
     }},
    {"AClipboardEventWhenOnlyLearningWasAskedFor",
     [](RelayPassTest& t) {
       t.clip("unasked", 0xE1);
       EXPECT_EQ(t.passA().submitted, 1);
       t.relay.setHostility({.ignoreMask = true});
     },
     {true, false}},
};

class MisbehavingPullTest : public RelayPassTest, public ::testing::WithParamInterface<MisbehaviourCase> {};

TEST_P(MisbehavingPullTest, IsAnInvalidResponseWithNothingAppliedOrAcknowledged) {
  GetParam().arrange(*this);
  const auto queued = queuedForB();
  server.clearLog();
  EXPECT_FAILURE(passB(GetParam().consent), RelayClientError::invalidResponse);
  EXPECT_TRUE(acknowledgements().empty());
  EXPECT_EQ(queuedForB(), queued);
  EXPECT_TRUE(clipsAtB().empty());
}

INSTANTIATE_TEST_SUITE_P(Events, MisbehavingPullTest, ::testing::ValuesIn(kMisbehaviourCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Delivery, acknowledgement and redelivery ----------------------------

class RelayDeliveryTest : public RelayPassTest {};

TEST_F(RelayDeliveryTest, AnEventDeliveredAgainCountsOnceAndEachIsAcknowledgedAlone) {
  clip("first", 0xE1);
  ASSERT_EQ(passA().submitted, 1);
  relay.setHostility({.keepAcknowledged = true});
  ASSERT_EQ(passB().received, 1);
  relay.setHostility({});
  clip("second", 0xE2);
  ASSERT_EQ(passA().submitted, 1);
  server.clearLog();
  EXPECT_EQ(passB().received, 1);
  EXPECT_EQ(acknowledgements(), (std::vector<std::vector<encoding::Uuid>>{{uuidOf(0xE1)}, {uuidOf(0xE2)}}));
  EXPECT_EQ(clipsAtB(), (std::vector<std::string>{"first", "second"}));
  EXPECT_TRUE(queuedForB().empty());
}

TEST_F(RelayDeliveryTest, AFailedAcknowledgementLeavesTheEventAppliedAndTheNextPassAcknowledgesIt) {
  clip("kept", 0xE1);
  ASSERT_EQ(passA().submitted, 1);
  relay.setHostility({.failAcknowledge = true});
  EXPECT_FAILURE(passB(), RelayClientError::httpStatus);
  EXPECT_EQ(clipsAtB(), std::vector<std::string>{"kept"});
  relay.setHostility({});
  server.clearLog();
  EXPECT_EQ(passB().received, 0);
  EXPECT_EQ(acknowledgements(), std::vector<std::vector<encoding::Uuid>>{{uuidOf(0xE1)}});
  EXPECT_TRUE(queuedForB().empty());
  EXPECT_EQ(clipsAtB(), std::vector<std::string>{"kept"});
}

TEST_F(RelayDeliveryTest, APushTheRelayKeptButRefusedIsSentAgainAndAppliedOnce) {
  clip("twice", 0xE1);
  relay.setHostility({.failPushAfterQueueing = true});
  EXPECT_FAILURE(passA(), RelayClientError::httpStatus);
  relay.setHostility({});
  EXPECT_EQ(passA().submitted, 1);
  EXPECT_EQ(queuedForB(), (std::vector{uuidOf(0xE1), uuidOf(0xE1)}));
  EXPECT_EQ(passB().received, 1);
  EXPECT_EQ(clipsAtB(), std::vector<std::string>{"twice"});
  EXPECT_TRUE(queuedForB().empty());
}

TEST_F(RelayDeliveryTest, EnvelopesWithTheirMembersReorderedAreApplied) {
  clip("甲", 0xE1);
  clip("乙", 0xE2);
  ASSERT_EQ(passA().submitted, 2);
  relay.setHostility({.reorderKeys = true});
  EXPECT_EQ(passB().received, 2);
  EXPECT_EQ(clipsAtB(), (std::vector<std::string>{"甲", "乙"}));
}

}  // namespace
}  // namespace quillix
