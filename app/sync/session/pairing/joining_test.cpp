#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/sync/session/device_sync_session.h"
#include "kit/identity/membership/membership_error.h"
#include "kit/identity/membership/verified_membership.h"
#include "kit/identity/pairing/device_pairing.h"
#include "kit/identity/pairing/pairing_error.h"
#include "kit/identity/replica/replica_store_error.h"
#include "kit/relay/relay_client_error.h"
#include "kit/relay/signed_relay_request.h"
#include "platform/crypto/random.h"
#include "platform/crypto/sha256.h"
#include "platform/files/file_io.h"
#include "platform/json/json.h"
#include "platform/json/json_read.h"
#include "testing/expect_failure.h"
#include "testing/identity_fixtures.h"
#include "testing/sync_session_fixture.h"
#include "testing/thrown_failure.h"

namespace quillix::sync {
namespace {

using testing::Fault;
using testing::kNoFailure;
using testing::ThrownFailure;

ThrownFailure failureOf(const std::function<void()>& run) {
  return testing::thrownFailure<PairingError, ReplicaStoreError, MembershipError, RelayClientError>(run);
}

// Device A owns a group on the fake relay and offers quick invitations into
// it; this Mac, in no group, asks to join.
class JoiningTest : public testing::SyncSessionTest {
 protected:
  GroupSetup owned = GroupSetup::create(a.identity);
  encoding::Uuid group = owned.membership().anchor().group;
  DeviceInvitation invitation{Url::parse(server.baseUrl()), owned.membership().anchor()};
  Bytes secret = crypto::randomBytes(32);

  void SetUp() override {
    replicaA.initializeGroup(owned);
    client.registerGroup(owned.membership());
    server.clearLog();
  }

  // A's ticket, made at the relay's time `at`.
  QuickPairTicket offer(std::uint64_t at = kNow, const encoding::Uuid& ticket = encoding::Uuid::random()) {
    relay.setClock(at);
    const QuickPairTicket offered =
        client.createTicket(invitation, ticket, crypto::sha256(secret), at + 290, a.identity, at);
    server.clearLog();
    return offered;
  }
  Url qrLink(const QuickPairTicket& ticket) const {
    return QuickPairQR{invitation, ticket.ticket, secret, ticket.expiresAt}.link();
  }
  SyncConfiguration stored() const {
    return SyncConfiguration::fromJson(json::parse(files::read(base / kConfigurationFileName, 1 << 22)));
  }
  // The sessions of the join requests the relay received, in order.
  std::vector<encoding::Uuid> sessionsSent() const {
    std::vector<encoding::Uuid> sessions;
    for (const auto& request : server.log()) {
      json::Value body = json::parse(request.body);
      if (request.path.ends_with("/rpc")) {
        const auto signedRequest = SignedRelayRequest::fromJson(body);
        if (signedRequest.operation != RelayOperation::submitPair) continue;
        body = json::Value{{"request", json::parse(signedRequest.body)}};
      }
      if (body.contains("request")) sessions.push_back(json::read<encoding::Uuid>(body.at("request"), "session"));
    }
    return sessions;
  }
  void clockAt(std::uint64_t at) {
    clock.setWallTime(static_cast<double>(at));
    relay.setClock(at);
  }
};

TEST_F(JoiningTest, OnlySixAsciiDigitsAreAnAccessCode) {
  relay.setNextCode("012345");
  offer();
  auto& session = open();
  for (const char* code : {"12345", "1234567", "12 456", "٠١٢٣٤٥", " 12345", "12345\n", "１２３４５６"}) {
    SCOPED_TRACE(code);
    EXPECT_FAILURE(session.joinQuick(code, server.baseUrl()), PairingError::malformed);
  }
  EXPECT_TRUE(server.log().empty());
  EXPECT_FALSE(keychainItemExists());
  EXPECT_FALSE(std::filesystem::exists(base / kConfigurationFileName));

  session.joinQuick("012345", " " + server.baseUrl() + "\n");
  const SyncConfiguration c = stored();
  EXPECT_EQ(c.joining, invitation);
  EXPECT_EQ(c.endpoint, invitation.endpoint);
  EXPECT_EQ(c.pendingQuickCode, "012345");
  EXPECT_EQ(c.quickJoining, true);
  ASSERT_TRUE(c.request);
  EXPECT_EQ(c.request->member.device, session.configuration().request->member.device);
  EXPECT_EQ(relay.claims().size(), 1u);
}

TEST_F(JoiningTest, AnAddressThatIsNoUrlOrBreaksTheRuleIsRefused) {
  const QuickPairTicket ticket = offer();
  auto& session = open();
  EXPECT_FAILURE(session.joinQuick(ticket.code, "https://127.0.0.1/a b"), PairingError::malformed);
  EXPECT_FAILURE(session.joinQuick(ticket.code, "http://127.0.0.1:" + std::to_string(server.port())),
                 RelayClientError::invalidEndpoint);
  EXPECT_TRUE(server.log().empty());
  EXPECT_FALSE(keychainItemExists());
}

TEST_F(JoiningTest, TypingTheCodeAgainReusesTheRequestForTheSameAddressWhileItLives) {
  const QuickPairTicket ticket = offer();
  auto& session = open();
  server.inject("/v1/pairing/claim", Fault{.status = 500});
  const std::string address = server.baseUrl();
  auto attempt = [&](const std::string& at) {
    EXPECT_FAILURE(session.joinQuick(ticket.code, at), RelayClientError::httpStatus);
    return sessionsSent().back();
  };
  const encoding::Uuid first = attempt(address);
  EXPECT_EQ(stored().request->session, first) << "saved before the claim";
  EXPECT_EQ(attempt(address), first);
  const encoding::Uuid elsewhere = attempt(address + "/");
  EXPECT_NE(elsewhere, first);
  EXPECT_EQ(attempt(address + "/"), elsewhere);
  clockAt(kNow + 600);
  EXPECT_NE(attempt(address + "/"), elsewhere) << "an expired request is made anew";
  EXPECT_FALSE(stored().quickJoining);
}

TEST_F(JoiningTest, TheQuickDeadlineIsTwoMinutesAfterTheClaimOrTheRequestsEnd) {
  struct Case {
    const char* name;
    std::uint64_t claimedAt;
    std::uint64_t deadline;
  };
  // A request made at kNow lives until kNow + 600.
  const std::vector<Case> cases = {
      {"a fresh request", kNow, kNow + 120},
      {"480 s old", kNow + 480, kNow + 600},
      {"550 s old", kNow + 550, kNow + 600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clockAt(kNow);
    auto& session = open();
    session.cancelJoining();
    const QuickPairTicket early = offer();
    server.inject("/v1/pairing/claim", Fault{.status = 500});
    EXPECT_FAILURE(session.joinQuick(early.code, server.baseUrl()), RelayClientError::httpStatus);
    server.clearFault("/v1/pairing/claim");
    relay.setNextCode(early.code);
    offer(c.claimedAt);
    clockAt(c.claimedAt);
    session.joinQuick(early.code, server.baseUrl());
    EXPECT_EQ(stored().quickDeadline, c.deadline);
    EXPECT_EQ(stored().request->expiresAt, kNow + 600);
  }
}

TEST_F(JoiningTest, AQrJoinTakesTheInvitationOnlyForTheOwnerTheCodeShowed) {
  const QuickPairTicket ticket = offer();
  const Url link = qrLink(ticket);
  auto& session = open();
  // The same group and owner id under another owner key.
  const Bytes otherKey = testing::fixedIdentity(7, 7).ownerSigningKey().publicKey().raw();
  relay.setPairingHostility({.invitationAnchor = MembershipAnchor{group, a.identity.ownerID(), otherKey}});
  EXPECT_FAILURE(session.joinQuick(link), MembershipError::wrongOwner);
  SyncConfiguration c = stored();
  EXPECT_FALSE(c.joining);
  EXPECT_FALSE(c.quickJoining);
  EXPECT_FALSE(c.quickDeadline);
  EXPECT_EQ(c.pendingQuickURL, link);
  const encoding::Uuid requested = c.request->session;

  relay.setPairingHostility({});
  session.joinQuick(link);
  c = stored();
  EXPECT_EQ(c.joining, invitation);
  EXPECT_EQ(c.quickJoining, true);
  EXPECT_EQ(c.quickDeadline, kNow + 120);
  EXPECT_EQ(c.request->session, requested) << "the same link reuses its request";
  EXPECT_EQ(relay.claims().back().ticket, ticket.ticket);
}

TEST_F(JoiningTest, StartingWithAPairLinkIsAQuickJoin) {
  const QuickPairTicket ticket = offer();
  const Url link = qrLink(ticket);
  auto& session = open();
  session.startJoining(link);
  const SyncConfiguration c = stored();
  EXPECT_EQ(c.joining, invitation);
  EXPECT_EQ(c.quickJoining, true);
  EXPECT_EQ(c.pendingQuickURL, link);
  EXPECT_EQ(relay.claims().size(), 1u);
  EXPECT_TRUE(relay.pairRequests(group).empty()) << "claimed, never submitted";
}

TEST_F(JoiningTest, AJoinLinkSubmitsTheSameRequestUntilItExpires) {
  auto& session = open();
  const Url link = invitation.link(false);
  session.startJoining(link);
  session.startJoining(link);
  session.retryJoining();
  const auto sent = sessionsSent();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[1], sent[0]);
  EXPECT_EQ(sent[2], sent[0]);
  ASSERT_EQ(relay.pairRequests(group).size(), 1u);
  EXPECT_EQ(relay.pairRequests(group).front().session, sent[0]);
  const SyncConfiguration c = stored();
  EXPECT_EQ(c.joining, invitation);
  EXPECT_FALSE(c.quickJoining);
  EXPECT_FALSE(c.challenge);

  clockAt(kNow + 600);
  session.retryJoining();
  EXPECT_NE(sessionsSent().back(), sent[0]);
}

TEST_F(JoiningTest, TheJoiningCodeComesFromAChallengeOfTheInvitedGroupForThisRequest) {
  auto& session = open();
  session.startJoining(invitation.link(false));
  const PairRequest request = *stored().request;
  try {
    session.fetchJoiningCode();
    ADD_FAILURE() << "a challenge before the owner published one";
  } catch (const RelayClientFailure& failure) {
    EXPECT_EQ(failure.status(), 404);
  }

  // Another group of the same owner answers for this session: refused, nothing kept.
  const GroupSetup other = GroupSetup::create(a.identity);
  client.registerGroup(other.membership());
  auto challengeOf = [&](const PairRequest& asked, const GroupSetup& in) {
    return DevicePairing::beginApproval(asked, in, a.identity, DevicePermissions::all, kNow).challenge();
  };
  client.publishChallenge(challengeOf(request, other), request.session);
  EXPECT_FAILURE(session.fetchJoiningCode(), MembershipError::wrongOwner);
  EXPECT_FALSE(stored().challenge);

  // A challenge of the invited group made for another request.
  const PairRequest strangers = PairRequest::create(testing::fixedIdentity(8, 8), kNow);
  client.publishChallenge(challengeOf(strangers, owned), request.session);
  EXPECT_FAILURE(session.fetchJoiningCode(), PairingError::malformed);
  EXPECT_FALSE(stored().challenge);

  const auto view = replicaA.beginPairing(request, group, DevicePermissions::all, kNow);
  client.publishChallenge(view.challenge, request.session);
  session.fetchJoiningCode();
  ASSERT_TRUE(stored().challenge);
  EXPECT_EQ(stored().challenge->encoded(), view.challenge.encoded());
  EXPECT_EQ(session.info().code, view.code);
}

TEST_F(JoiningTest, MissingJoinStateAndAConfiguredGroupAreRefusedBeforeAnyRequest) {
  auto& fresh = open();
  struct Case {
    const char* name;
    std::function<void(DeviceSyncSession&)> run;
    ThrownFailure withoutJoin;
    ThrownFailure inAGroup;
  };
  const QuickPairTicket ticket = offer();
  const std::vector<Case> cases = {
      {"code", [&](auto& s) { s.joinQuick(ticket.code, server.baseUrl()); }, kNoFailure,
       ThrownFailure::of(PairingError::malformed)},
      {"qr", [&](auto& s) { s.joinQuick(qrLink(ticket)); }, kNoFailure,
       ThrownFailure::of(ReplicaStoreError::changedState)},
      {"join link", [&](auto& s) { s.startJoining(invitation.link(false)); }, kNoFailure,
       ThrownFailure::of(ReplicaStoreError::changedState)},
      {"fetch", [](auto& s) { s.fetchJoiningCode(); }, ThrownFailure::of(PairingError::malformed), kNoFailure},
      {"retry", [](auto& s) { s.retryJoining(); }, ThrownFailure::of(PairingError::malformed), kNoFailure},
  };
  for (const auto& c : cases) {
    if (c.withoutJoin == kNoFailure) continue;
    EXPECT_EQ(failureOf([&] { c.run(fresh); }), c.withoutJoin) << c.name;
  }
  EXPECT_TRUE(server.log().empty());

  joinGroup();
  auto& member = open();
  const std::string before = json::write(stored().toJson());
  for (const auto& c : cases) {
    if (c.inAGroup == kNoFailure) continue;
    EXPECT_EQ(failureOf([&] { c.run(member); }), c.inAGroup) << c.name;
  }
  EXPECT_FAILURE(member.cancelJoining(), ReplicaStoreError::changedState);
  EXPECT_EQ(json::write(stored().toJson()), before);
  EXPECT_TRUE(server.log().empty());
}

TEST_F(JoiningTest, CancellingForgetsTheJoinButKeepsTheAddressAndDeadline) {
  const QuickPairTicket ticket = offer();
  auto& session = open();
  session.joinQuick(ticket.code, server.baseUrl());
  server.clearLog();
  session.cancelJoining();
  const SyncConfiguration c = stored();
  EXPECT_FALSE(c.joining || c.request || c.challenge || c.quickJoining || c.pendingQuickCode || c.pendingQuickURL);
  EXPECT_EQ(c.endpoint, invitation.endpoint);
  EXPECT_EQ(c.quickDeadline, kNow + 120);
  EXPECT_TRUE(server.log().empty());
}

}  // namespace
}  // namespace quillix::sync
