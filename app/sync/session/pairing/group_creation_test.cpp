#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "app/sync/session/device_sync_session.h"
#include "kit/identity/membership/membership_error.h"
#include "kit/identity/replica/replica_store_error.h"
#include "kit/relay/relay_client_error.h"
#include "kit/relay/signed_relay_request.h"
#include "platform/crypto/sha256.h"
#include "platform/encoding/base64.h"
#include "platform/files/file_io.h"
#include "platform/json/json.h"
#include "platform/json/json_read.h"
#include "testing/expect_failure.h"
#include "testing/sync_session_fixture.h"

namespace quillix::sync {
namespace {

namespace fs = std::filesystem;
using testing::FakeRelay;
using testing::Fault;
using testing::LoopbackHttpsServer;

// This Mac founds its own group on the fake relay.
class GroupCreationTest : public testing::SyncSessionTest {
 protected:
  DeviceSyncSession& founded() {
    auto& session = open();
    session.create(server.baseUrl());
    server.clearLog();
    return session;
  }
  SyncConfiguration stored() const {
    return SyncConfiguration::fromJson(json::parse(files::read(base / kConfigurationFileName, 1 << 22)));
  }
  // Every body the relay received, with the signed requests' inner bodies.
  std::vector<std::string> bodiesSent() const {
    std::vector<std::string> bodies;
    for (const auto& request : server.log()) {
      bodies.push_back(request.body);
      if (request.path.ends_with("/rpc")) {
        bodies.push_back(textOf(SignedRelayRequest::fromJson(json::parse(request.body)).body));
      }
    }
    return bodies;
  }
  json::Value innerBody(RelayOperation operation) const {
    for (const auto& request : server.log()) {
      if (!request.path.ends_with("/rpc")) continue;
      const auto signedRequest = SignedRelayRequest::fromJson(json::parse(request.body));
      if (signedRequest.operation == operation) return json::parse(signedRequest.body);
    }
    ADD_FAILURE() << "no such request";
    return {};
  }
};

TEST_F(GroupCreationTest, AFoundedGroupIsRegisteredAtTheTrimmedAddressWithItsSharingOn) {
  for (const std::string& typed : {"  " + server.baseUrl() + "\n", "\u3000" + server.baseUrl() + "\r\n\u2029"}) {
    SCOPED_TRACE(typed);
    fs::remove_all(base);
    auto& session = open();
    session.create(typed);
    const SyncConfiguration c = session.configuration();
    EXPECT_EQ(c.endpoint, Url::parse(server.baseUrl()));
    ASSERT_TRUE(c.group);
    const auto statement = relay.group(*c.group).statement;
    ASSERT_TRUE(statement);
    ASSERT_EQ(statement->members.size(), 1u);
    EXPECT_EQ(statement->members.front().permissions, DevicePermissions::all);
    EXPECT_TRUE(c.learning);
    EXPECT_TRUE(c.clipboard);
    EXPECT_EQ(c.automaticClipboard, true);
    EXPECT_FALSE(c.newGroupSharingDefaultsPending);
    EXPECT_EQ(stored().toJson(), c.toJson());
    EXPECT_EQ(session.authorization().withLease(session.authorization().lease(), [](SyncConsent s) { return s; }),
              (SyncConsent{true, true}));
  }
}

TEST_F(GroupCreationTest, AnAddressRefusedMakesNoIdentityGroupOrFile) {
  const std::string port = std::to_string(server.port());
  const std::vector<std::string> refused = {"https://127.0.0.1:" + port + "/a b", "relay.test/base", "https:///base",
                                            "http://127.0.0.1:" + port};
  for (const std::string& typed : refused) {
    SCOPED_TRACE(typed);
    auto& session = open();
    EXPECT_FAILURE(session.create(typed), RelayClientError::invalidEndpoint);
    EXPECT_FALSE(keychainItemExists());
    EXPECT_FALSE(fs::exists(base / kConfigurationFileName));
    EXPECT_FALSE(fs::exists(base / "Database"));
    EXPECT_TRUE(server.log().empty());
  }
}

TEST_F(GroupCreationTest, CreatingAgainMovesTheSameGroupToTheNewRelay) {
  auto& session = founded();
  const SyncConfiguration first = session.configuration();
  LoopbackHttpsServer other{authority, authority.loopbackServer()};
  FakeRelay otherRelay{other};
  session.create(other.baseUrl() + "/");
  const SyncConfiguration moved = session.configuration();
  EXPECT_EQ(moved.group, first.group);
  EXPECT_EQ(moved.endpoint, Url::parse(other.baseUrl() + "/"));
  ASSERT_TRUE(otherRelay.group(*moved.group).statement);
  EXPECT_EQ(otherRelay.group(*moved.group).statement->encoded(), relay.group(*first.group).statement->encoded());
  EXPECT_TRUE(server.log().empty());
}

TEST_F(GroupCreationTest, AFailedRegistrationKeepsTheFoundedGroupAndItsDefaultsPending) {
  auto& session = open();
  server.inject("/v1/groups", Fault{.status = 503});
  EXPECT_FAILURE(session.create(server.baseUrl()), RelayClientError::httpStatus);
  const SyncConfiguration pending = stored();
  ASSERT_TRUE(pending.group);
  EXPECT_EQ(pending.newGroupSharingDefaultsPending, true);
  EXPECT_FALSE(pending.learning);
  EXPECT_FALSE(pending.automaticClipboard);

  server.clearFault("/v1/groups");
  session.create(server.baseUrl());
  const SyncConfiguration applied = stored();
  EXPECT_EQ(applied.group, pending.group);
  EXPECT_FALSE(applied.newGroupSharingDefaultsPending);
  EXPECT_TRUE(applied.learning);
  EXPECT_TRUE(applied.clipboard);
  EXPECT_EQ(applied.automaticClipboard, true);
}

TEST_F(GroupCreationTest, AQuickInvitationHoldsTheRelaysTicketAndSendsOnlyTheSecretsDigest) {
  auto& session = founded();
  session.makeQuickInvitation();
  const SyncConfiguration c = session.configuration();
  ASSERT_TRUE(c.ticket && c.quickQR && c.ticketEpoch);
  const auto held = relay.ticket(c.ticket->ticket);
  ASSERT_TRUE(held);
  EXPECT_EQ(c.ticket->code, held->code);
  EXPECT_EQ(c.ticket->expiresAt, kNow + 290);
  EXPECT_EQ(innerBody(RelayOperation::createTicket).at("expiresAt"), kNow + 290);
  EXPECT_EQ(c.quickQR->ticket, c.ticket->ticket);
  EXPECT_EQ(c.quickQR->expiresAt, c.ticket->expiresAt);
  EXPECT_EQ(c.quickQR->invitation.endpoint, *c.endpoint);
  const auto statement = *relay.group(*c.group).statement;
  EXPECT_EQ(c.quickQR->invitation.anchor, (MembershipAnchor{statement.group, statement.ownerID, statement.ownerPublic}));
  EXPECT_EQ(*c.ticketEpoch, statement.epoch);
  EXPECT_EQ(stored().toJson(), c.toJson());

  ASSERT_EQ(c.quickQR->secret.size(), 32u);
  EXPECT_EQ(held->secretHash, crypto::sha256(c.quickQR->secret));
  for (const std::string& body : bodiesSent()) {
    EXPECT_EQ(body.find(encoding::base64(c.quickQR->secret)), std::string::npos);
    EXPECT_EQ(body.find(encoding::base64Url(c.quickQR->secret)), std::string::npos);
  }
}

TEST_F(GroupCreationTest, TheRelaysExpiryIsTheOneKept) {
  auto& session = founded();
  relay.setPairingHostility({.ticketExpiresAt = kNow + 200});
  session.makeQuickInvitation();
  EXPECT_EQ(session.configuration().ticket->expiresAt, kNow + 200);
  EXPECT_EQ(session.configuration().quickQR->expiresAt, kNow + 200);
}

TEST_F(GroupCreationTest, ANewInvitationReplacesTheOpenOne) {
  auto& session = founded();
  session.makeQuickInvitation();
  const SyncConfiguration first = session.configuration();
  session.makeQuickInvitation();
  const SyncConfiguration second = session.configuration();
  EXPECT_NE(second.ticket->ticket, first.ticket->ticket);
  EXPECT_NE(second.quickQR->secret, first.quickQR->secret);
  EXPECT_EQ(second.quickQR->ticket, second.ticket->ticket);
  EXPECT_EQ(stored().ticket, second.ticket);
}

TEST_F(GroupCreationTest, NoInvitationOpensWithoutGroupControl) {
  EXPECT_FAILURE(open().makeQuickInvitation(), ReplicaStoreError::missingGroup);
  auto& session = founded();
  const encoding::Uuid group = *session.configuration().group;
  relay.seedDevice(group, {encoding::Uuid::random(), Bytes(32, 5), "ios", 30, kNow, false, false, {}});
  EXPECT_FAILURE(session.makeQuickInvitation(), MembershipError::notMember);
  EXPECT_FALSE(session.configuration().ticket);
  for (const auto operation : operations()) EXPECT_NE(operation, RelayOperation::createTicket);
}

TEST_F(GroupCreationTest, ClosingCancelsOnlyTheTicketItNamed) {
  auto& session = founded();
  session.closeQuickInvitation();
  EXPECT_TRUE(server.log().empty()) << "nothing open, nothing asked";

  session.makeQuickInvitation();
  const encoding::Uuid first = session.configuration().ticket->ticket;
  relay.setHostility({.refused = {RelayOperation::cancelTicket}});
  EXPECT_FAILURE(session.closeQuickInvitation(), RelayClientError::httpStatus);
  EXPECT_EQ(stored().ticket->ticket, first) << "a failed cancellation leaves it open";

  relay.setHostility({});
  // Another invitation opens while the relay handles the cancellation.
  std::atomic<bool> reopened = false;
  relay.onSignedRequest([&] {
    if (!reopened.exchange(true)) session.makeQuickInvitation();
  });
  session.closeQuickInvitation();
  relay.onSignedRequest(nullptr);
  EXPECT_TRUE(relay.ticket(first)->voided);
  const SyncConfiguration after = stored();
  ASSERT_TRUE(after.ticket && after.quickQR && after.ticketEpoch);
  EXPECT_NE(after.ticket->ticket, first);
  EXPECT_FALSE(relay.ticket(after.ticket->ticket)->voided);

  session.closeQuickInvitation();
  const SyncConfiguration closed = stored();
  EXPECT_FALSE(closed.ticket || closed.quickQR || closed.ticketEpoch);
}

}  // namespace
}  // namespace quillix::sync
