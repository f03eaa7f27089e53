#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/sync/session/device_sync_session.h"
#include "kit/identity/membership/membership_error.h"
#include "kit/identity/membership/verified_membership.h"
#include "kit/identity/pairing/device_pairing.h"
#include "kit/identity/pairing/pairing_error.h"
#include "kit/identity/replica/replica_store_error.h"
#include "kit/relay/relay_client_error.h"
#include "testing/expect_failure.h"
#include "testing/sync_session_fixture.h"
#include "testing/thrown_failure.h"

namespace quillix::sync {
namespace {

using testing::Fault;
using testing::ThrownFailure;

bool lists(const SignedMembership& statement, const encoding::Uuid& device) {
  return std::ranges::any_of(statement.members, [&](const GroupMember& m) { return m.device == device; });
}

// This Mac manages A's group with A beside it, both desktops, and has an
// invitation open; device B, in no group, claims it.
class OwnerPollTest : public testing::SyncSessionTest {
 public:
  testing::ReplicaDevice b{home.root(), "device-b"};

  DeviceSyncSession& managing() {
    joinGroup();
    desktopsOnly();
    auto& session = open();
    session.makeQuickInvitation();
    server.clearLog();
    return session;
  }
  QuickPairTicket ticket() const { return *session->configuration().ticket; }
  // B claims this Mac's ticket with its code.
  PairRequest claimAsB() {
    const PairRequest request = PairRequest::create(b.identity, kNow);
    client.claimTicket(ticket().code, request);
    server.clearLog();
    return request;
  }
  QuickPairClaim claimOf(const encoding::Uuid& ticket, const encoding::Uuid& sponsor) const {
    return {ticket, sponsor, kNow + 400, PairRequest::create(b.identity, kNow)};
  }
  std::uint64_t storedEpoch() {
    return SecureReplicaStore(base / "Database", sessionVault()).group(id).membership().statement().epoch;
  }
  MembershipAnchor setupAnchor() { return replicaA.group(id).membership().anchor(); }
  bool sent(RelayOperation operation) const { return std::ranges::count(operations(), operation) > 0; }
};

TEST_F(OwnerPollTest, AMacInNoGroupAndNoJoinAsksTheRelayNothing) {
  open().pollPairing();
  EXPECT_TRUE(server.log().empty());
}

TEST_F(OwnerPollTest, AnActivePhoneTakesGroupControlAwaySoNoClaimIsAskedAndNobodyRemoved) {
  auto& session = managing();
  relay.seedDevice(id, {encoding::Uuid::random(), Bytes(32, 5), "ios", 30, kNow, false, false, {}});
  auto rowA = relayRow(a.identity.device());
  rowA.inactive = true;
  relay.setDevice(id, rowA);
  session.pollPairing();
  EXPECT_FALSE(sent(RelayOperation::quickClaims));
  EXPECT_EQ(requestsTo("/change"), 0u);
  EXPECT_TRUE(lists(*relay.group(id).statement, a.identity.device()));
}

// The relay's inactive flag is unsigned: polls remove nobody for it, and the
// flagged member leaves only when the user removes it.
TEST_F(OwnerPollTest, AnInactiveFlagRemovesNobodyUntilTheUserRemovesTheDevice) {
  const testing::ReplicaDevice c{home.root(), "device-c"};
  auto& session = managing();
  const auto three = changeAtA({GroupMember(a.identity, DevicePermissions::all),
                                GroupMember(*self, DevicePermissions::all),
                                GroupMember(c.identity, DevicePermissions::all)});
  relay.setDevice(id, {c.identity.device(), Bytes(32, 6), "macos", 30, kNow, false, false, {}});
  session.refreshMembership();
  ASSERT_EQ(storedEpoch(), three.membership.epoch);

  auto rowA = relayRow(a.identity.device());
  rowA.inactive = true;
  relay.setDevice(id, rowA);
  server.clearLog();
  session.pollPairing();
  session.pollPairing();
  EXPECT_EQ(requestsTo("/change"), 0u);
  EXPECT_TRUE(lists(*relay.group(id).statement, a.identity.device()));
  EXPECT_EQ(storedEpoch(), three.membership.epoch);
  const auto shown = session.info().devices;
  EXPECT_TRUE(std::ranges::any_of(shown, [&](const auto& row) { return row.device == rowA.id && row.inactive; }))
      << "the flag reaches the devices page";

  session.removeDevice(a.identity.device());
  EXPECT_EQ(requestsTo("/change"), 1u);
  const SignedMembership next = *relay.group(id).statement;
  EXPECT_FALSE(lists(next, a.identity.device()));
  EXPECT_TRUE(lists(next, self->device()));
  EXPECT_TRUE(lists(next, c.identity.device()));
  EXPECT_EQ(relay.group(id).packages.at(c.identity.device()).membership.epoch, next.epoch)
      << "the remaining member gets its rotation";
  EXPECT_EQ(storedEpoch(), next.epoch) << "this Mac applied its own package";
}

// Claims this Mac leaves alone, or refuses, whatever the relay lists.
struct ClaimCase {
  const char* name;
  std::function<void(OwnerPollTest&)> arrange;
  ThrownFailure failure;
};

class ClaimTakingTest : public OwnerPollTest, public ::testing::WithParamInterface<ClaimCase> {};

TEST_P(ClaimTakingTest, NoApprovalBeginsAndNoChallengeIsPublished) {
  auto& session = managing();
  GetParam().arrange(*this);
  server.clearLog();
  EXPECT_EQ(testing::thrownFailure<MembershipError>([&] { session.pollPairing(); }), GetParam().failure);
  EXPECT_FALSE(session.configuration().ownerRequest);
  EXPECT_EQ(requestsTo("/pair-challenge"), 0u);
  EXPECT_EQ(requestsTo("/admission"), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Claims, ClaimTakingTest,
    ::testing::Values(
        ClaimCase{"AnotherTicket",
                  [](OwnerPollTest& t) {
                    t.relay.setPairingHostility({.claims = {{t.claimOf(encoding::Uuid::random(), t.self->device())}}});
                  },
                  testing::kNoFailure},
        ClaimCase{"InvitationClosed",
                  [](OwnerPollTest& t) {
                    const auto claim = t.claimOf(t.ticket().ticket, t.self->device());
                    t.session->closeQuickInvitation();
                    t.relay.setPairingHostility({.claims = {{claim}}});
                  },
                  testing::kNoFailure},
        ClaimCase{"InvitationExpired",
                  [](OwnerPollTest& t) {
                    t.relay.setPairingHostility({.claims = {{t.claimOf(t.ticket().ticket, t.self->device())}}});
                    t.clock.setWallTime(static_cast<double>(t.ticket().expiresAt));
                  },
                  testing::kNoFailure},
        ClaimCase{"InvitationOfAnOlderMembership",
                  [](OwnerPollTest& t) {
                    t.relay.setPairingHostility({.claims = {{t.claimOf(t.ticket().ticket, t.self->device())}}});
                    t.changeAtA({GroupMember(t.a.identity, DevicePermissions::all),
                                 GroupMember(*t.self, DevicePermissions::all)});
                  },
                  testing::kNoFailure},
        ClaimCase{"AnotherMembersSponsorship",
                  [](OwnerPollTest& t) {
                    t.relay.setPairingHostility({.claims = {{t.claimOf(t.ticket().ticket, t.a.identity.device())}}});
                  },
                  ThrownFailure::of(MembershipError::wrongOwner)},
        ClaimCase{"ASponsorWhoIsNoMember",
                  [](OwnerPollTest& t) {
                    t.relay.setPairingHostility({.claims = {{t.claimOf(t.ticket().ticket, encoding::Uuid::random())}}});
                  },
                  ThrownFailure::of(MembershipError::notMember)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OwnerPollTest, TheFirstClaimBecomesAnApprovalWhoseChallengeIsPublishedAndNothingIsAdmitted) {
  auto& session = managing();
  const PairRequest first = claimAsB();
  const testing::ReplicaDevice d{home.root(), "device-d"};
  client.claimTicket(ticket().code, PairRequest::create(d.identity, kNow));
  server.clearLog();

  session.pollPairing();
  ASSERT_TRUE(session.configuration().ownerRequest);
  EXPECT_EQ(session.configuration().ownerRequest->session, first.session);
  EXPECT_EQ(requestsTo("/pair-challenge"), 1u);
  EXPECT_EQ(requestsTo("/admission"), 0u);
  const PairingChallenge challenge = client.pairChallenge(id, first.session, b.identity, kNow);
  const std::string shown = *session.info().code;
  EXPECT_EQ(DevicePairing::authenticationCode(challenge, first, b.identity, kNow), shown)
      << "the joiner derives the code this Mac shows";

  // While the approval waits, polls neither admit nor ask for claims, nor publish again.
  server.clearLog();
  session.pollPairing();
  session.pollPairing();
  EXPECT_FALSE(sent(RelayOperation::quickClaims));
  EXPECT_EQ(requestsTo("/pair-challenge"), 0u);
  EXPECT_EQ(requestsTo("/admission"), 0u);
  EXPECT_EQ(session.configuration().ownerRequest->session, first.session);
}

TEST_F(OwnerPollTest, AChallengeWhosePublicationFailedIsPublishedByTheNextPoll) {
  auto& session = managing();
  const PairRequest request = claimAsB();
  server.inject("/v1/groups/[^/]+/pair-challenge", Fault{.status = 503});
  EXPECT_FAILURE(session.pollPairing(), RelayClientError::httpStatus);
  ASSERT_TRUE(session.configuration().ownerRequest) << "the approval stays";
  server.clearFault("/v1/groups/[^/]+/pair-challenge");
  server.clearLog();
  session.pollPairing();
  EXPECT_EQ(requestsTo("/pair-challenge"), 1u);
  EXPECT_NO_THROW(client.pairChallenge(id, request.session, b.identity, kNow));
}

TEST_F(OwnerPollTest, AWaitingRequestOfAMemberIsDiscardedWithoutAdmissionAndTheClaimsAreRead) {
  joinGroup([&](SyncConfiguration& c) { c.ownerRequest = PairRequest::create(a.identity, kNow); });
  desktopsOnly();
  auto& session = open();
  session.pollPairing();
  EXPECT_FALSE(session.configuration().ownerRequest);
  EXPECT_EQ(requestsTo("/admission"), 0u);
  EXPECT_TRUE(sent(RelayOperation::quickClaims));
}

TEST_F(OwnerPollTest, AConflictWhileAdmittingGivesTheApprovalUpAndRefreshesTheMembership) {
  auto& session = managing();
  const PairRequest request = claimAsB();
  session.pollPairing();
  const std::string shown = *session.info().code;
  server.inject("/v1/groups/[^/]+/admission", Fault{.status = 409});
  server.clearLog();
  EXPECT_NO_THROW(session.confirmPair(shown));
  EXPECT_FALSE(session.configuration().ownerRequest);
  EXPECT_FAILURE(SecureReplicaStore(base / "Database", sessionVault()).pendingApproval(request.session, kNow),
                 PairingError::expired);
  EXPECT_TRUE(sent(RelayOperation::membership));
}

TEST_F(OwnerPollTest, ClosingTheInvitationWhileAnApprovalWaitsAdmitsNobody) {
  auto& session = managing();
  const PairRequest request = claimAsB();
  session.pollPairing();
  const std::string shown = *session.info().code;
  session.closeQuickInvitation();
  EXPECT_FALSE(session.configuration().ownerRequest);
  EXPECT_FAILURE(session.confirmPair(shown), PairingError::malformed);
  server.clearLog();
  session.pollPairing();
  EXPECT_EQ(requestsTo("/admission"), 0u);
  EXPECT_FALSE(lists(*relay.group(id).statement, b.identity.device()));
  EXPECT_FAILURE(SecureReplicaStore(base / "Database", sessionVault()).pendingApproval(request.session, kNow),
                 PairingError::expired);
}

// Who confirms on the owner's side, with which code, and what a later poll does.
struct OwnerConfirmationCase {
  const char* name;
  bool shownCode;
  bool admissionFails;  // the relay takes no admission and answers 503
  bool restartBeforePoll;
  ThrownFailure failure;
  bool admittedAtOnce;
  bool admittedByPoll;
};

class OwnerConfirmationTest : public OwnerPollTest, public ::testing::WithParamInterface<OwnerConfirmationCase> {};

TEST_P(OwnerConfirmationTest, TheJoinerIsAdmittedOnlyWithTheCodeThisMacShows) {
  const OwnerConfirmationCase& c = GetParam();
  auto& session = managing();
  const PairRequest request = claimAsB();
  session.pollPairing();
  const std::string shown = *session.info().code;
  const std::uint64_t before = storedEpoch();
  if (c.admissionFails) relay.setHostility({.unavailable = {"admission"}});
  server.clearLog();
  const std::string typed = c.shownCode ? shown : shown == "000000" ? "000001" : "000000";
  const auto confirm = [&] { session.confirmPair(typed); };
  EXPECT_EQ((testing::thrownFailure<PairingError, RelayClientError>(confirm)), c.failure);
  EXPECT_EQ(requestsTo("/admission"), c.shownCode ? 1u : 0u) << "a wrong code sends nothing";
  EXPECT_EQ(storedEpoch() > before, c.admittedAtOnce);
  EXPECT_EQ(!session.configuration().ownerRequest, c.admittedAtOnce);

  relay.setHostility({});
  DeviceSyncSession& polled = c.restartBeforePoll ? open() : session;
  polled.pollPairing();
  const bool admitted = storedEpoch() > before;
  EXPECT_EQ(admitted, c.admittedAtOnce || c.admittedByPoll);
  if (!admitted) {
    EXPECT_EQ(polled.configuration().ownerRequest->session, request.session) << "the approval still waits";
    return;
  }
  EXPECT_TRUE(lists(*relay.group(id).statement, b.identity.device()));
  const PairingChallenge challenge = client.pairChallenge(id, request.session, b.identity, kNow);
  SecureReplicaStore replicaB = b.open();
  replicaB.acceptPairing(client.keyPackage(id, b.identity, kNow), challenge, request,
                         setupAnchor(), DevicePairing::authenticationCode(challenge, request, b.identity, kNow), kNow);
  EXPECT_EQ(replicaB.group(id).membership().statement().epoch, storedEpoch()) << "both at the same epoch";
}

INSTANTIATE_TEST_SUITE_P(
    WhoConfirms, OwnerConfirmationTest,
    ::testing::Values(
        OwnerConfirmationCase{"ShownCode", true, false, false, testing::kNoFailure, true, true},
        OwnerConfirmationCase{"OtherCode", false, false, false,
                              ThrownFailure::of(PairingError::confirmationMismatch), false, false},
        OwnerConfirmationCase{"ShownCodeThenAFailedPublicationRetriedByThePoll", true, true, false,
                              ThrownFailure::of(RelayClientError::httpStatus), false, true},
        OwnerConfirmationCase{"ARestartForgetsTheConfirmation", true, true, true,
                              ThrownFailure::of(RelayClientError::httpStatus), false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OwnerPollTest, AConfirmationWithoutAnApprovalIsRefused) {
  auto& session = managing();
  EXPECT_FAILURE(session.confirmPair("123456"), PairingError::malformed);
  EXPECT_TRUE(server.log().empty());
}

}  // namespace
}  // namespace quillix::sync
