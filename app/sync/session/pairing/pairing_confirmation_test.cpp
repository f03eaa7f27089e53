#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/coordination/reset/personal_data_reset.h"
#include "app/sync/session/device_sync_session.h"
#include "kit/identity/membership/membership_error.h"
#include "kit/identity/pairing/pairing_error.h"
#include "kit/identity/replica/replica_store_error.h"
#include "kit/relay/relay_client_error.h"
#include "platform/crypto/random.h"
#include "platform/crypto/sha256.h"
#include "platform/files/file_io.h"
#include "testing/expect_failure.h"
#include "testing/raw_database.h"
#include "testing/sync_session_fixture.h"
#include "testing/thrown_failure.h"

namespace quillix::sync {
namespace {

using testing::ThrownFailure;

ThrownFailure failureOf(const std::function<void()>& run) {
  return testing::thrownFailure<PairingError, ReplicaStoreError, MembershipError, RelayClientError>(run);
}

// Device A owns a group on the fake relay and opens a quick invitation;
// this Mac, in no group, joins it with the access code.
class JoinerPairingTest : public testing::SyncSessionTest {
 public:
  GroupSetup owned = GroupSetup::create(a.identity);
  encoding::Uuid group = owned.membership().anchor().group;
  DeviceInvitation invitation{Url::parse(server.baseUrl()), owned.membership().anchor()};

  void SetUp() override {
    replicaA.initializeGroup(owned);
    client.registerGroup(owned.membership());
  }
  DeviceSyncSession& joinByCode() {
    const QuickPairTicket ticket = client.createTicket(invitation, encoding::Uuid::random(),
                                                       crypto::sha256(crypto::randomBytes(32)), kNow + 290, a.identity,
                                                       kNow);
    auto& session = open();
    session.joinQuick(ticket.code, server.baseUrl());
    server.clearLog();
    return session;
  }
  // A takes the claim into an approval and publishes its challenge.
  PairApprovalView approveAtA() {
    const auto claims = client.quickClaims(group, a.identity, kNow);
    EXPECT_EQ(claims.size(), 1u);
    const PairApprovalView view = replicaA.beginPairing(claims.at(0).request, group, DevicePermissions::all, kNow);
    client.publishChallenge(view.challenge, view.session);
    return view;
  }
  // A's user confirmed the code A shows.
  void admitAtA(const PairApprovalView& view) {
    client.publishAdmission(replicaA.stageAdmission(view.session, view.code, kNow));
    replicaA.commitAdmission(view.session, view.code, kNow);
  }
  bool joined() const { return session->configuration().group == group; }
};

TEST_F(JoinerPairingTest, AQuickJoinPastItsDeadlineFailsWithoutAnyRelayCall) {
  struct Case {
    const char* name;
    std::optional<std::uint64_t> quickDeadline;
    std::uint64_t at;
    ThrownFailure failure;
  };
  auto vault = sessionVault();
  const PairRequest request = PairRequest::create(vault->create(), kNow);
  const std::vector<Case> cases = {
      {"before the quick deadline", kNow + 120, kNow + 119, testing::kNoFailure},
      {"at the quick deadline", kNow + 120, kNow + 120, ThrownFailure::of(PairingError::expired)},
      {"no quick deadline: the request's end", std::nullopt, request.expiresAt,
       ThrownFailure::of(PairingError::expired)},
      {"no quick deadline, before the request's end", std::nullopt, request.expiresAt - 1, testing::kNoFailure},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SyncConfiguration configuration;
    configuration.endpoint = Url::parse(server.baseUrl());
    configuration.joining = invitation;
    configuration.request = request;
    configuration.quickJoining = true;
    configuration.quickDeadline = c.quickDeadline;
    writeConfiguration(configuration);
    clock.setWallTime(static_cast<double>(c.at));
    relay.setClock(c.at);
    server.clearLog();
    EXPECT_EQ(failureOf([&] { open().pollPairing(); }), c.failure);
    EXPECT_EQ(server.log().empty(), c.failure != testing::kNoFailure);
  }
}

TEST_F(JoinerPairingTest, WhileTheOwnerHasPublishedNothingPollsEndQuietlyAndShowNoCode) {
  auto& session = joinByCode();
  session.pollPairing();
  session.pollPairing();
  EXPECT_EQ(requestsTo("/rpc"), 2u);
  EXPECT_FALSE(session.info().code);
  EXPECT_FALSE(joined());
}

// Who confirms, with which code, and whether before or after the owner admitted.
enum class Typed { nothing, shownCode, otherCode };
struct ConfirmationCase {
  const char* name;
  Typed typed;
  bool beforeAdmission;
  ThrownFailure failure;
  bool joined;
};

class JoinerConfirmationTest : public JoinerPairingTest, public ::testing::WithParamInterface<ConfirmationCase> {};

TEST_P(JoinerConfirmationTest, TheJoinerEntersOnlyWithTheCodeItShowsOnceTheOwnerAdmitted) {
  const ConfirmationCase& c = GetParam();
  auto& session = joinByCode();
  const PairApprovalView view = approveAtA();
  session.pollPairing();
  ASSERT_EQ(session.info().code, view.code) << "both devices show the same code";
  const std::string typed = c.typed == Typed::shownCode ? view.code : view.code == "000000" ? "000001" : "000000";
  const auto confirm = [&] {
    server.clearLog();
    if (c.typed != Typed::nothing) {
      EXPECT_EQ(failureOf([&] { session.confirmPair(typed); }), c.failure);
    }
    if (c.failure != testing::kNoFailure) {
      EXPECT_TRUE(server.log().empty()) << "refused before any request";
    }
  };
  if (c.beforeAdmission) confirm();
  EXPECT_FALSE(joined());
  admitAtA(view);
  if (!c.beforeAdmission) confirm();
  session.pollPairing();
  ASSERT_EQ(joined(), c.joined);
  if (!c.joined) return;
  const SyncConfiguration after = session.configuration();
  EXPECT_FALSE(after.joining || after.request || after.challenge || after.quickJoining || after.pendingQuickCode);
  EXPECT_EQ(after.personalEpoch, PersonalDataReset::generation());
  // The next status refresh registers this device's kind.
  session.refreshDeviceStatus();
  const auto rows = session.deviceStatuses();
  const auto own = std::ranges::find_if(rows, [](const GroupDeviceStatus& row) { return row.isSelf; });
  ASSERT_NE(own, rows.end());
  EXPECT_EQ(own->kind, "macos");
  const DeviceSyncInfo info = session.info();
  EXPECT_TRUE(info.learning && info.clipboard && info.automaticClipboard);
  EXPECT_EQ(info.count, 2);
}

INSTANTIATE_TEST_SUITE_P(
    WhoConfirms, JoinerConfirmationTest,
    ::testing::Values(
        ConfirmationCase{"ShownCodeAfterTheOwner", Typed::shownCode, false, testing::kNoFailure, true},
        ConfirmationCase{"ShownCodeBeforeTheOwner", Typed::shownCode, true, testing::kNoFailure, true},
        ConfirmationCase{"OtherCodeAfterTheOwner", Typed::otherCode, false,
                         ThrownFailure::of(PairingError::confirmationMismatch), false},
        ConfirmationCase{"OtherCodeBeforeTheOwner", Typed::otherCode, true,
                         ThrownFailure::of(PairingError::confirmationMismatch), false},
        ConfirmationCase{"NoConfirmation", Typed::nothing, false, testing::kNoFailure, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The page's retry passes no code: it completes only the user's earlier confirmation.
TEST_F(JoinerPairingTest, ARetryWithoutACodeCompletesOnlyAnEarlierConfirmation) {
  auto& session = joinByCode();
  const PairApprovalView view = approveAtA();
  session.pollPairing();
  server.clearLog();
  EXPECT_EQ(failureOf([&] { session.confirmPair(std::nullopt); }), ThrownFailure::of(PairingError::confirmationMismatch));
  EXPECT_TRUE(server.log().empty()) << "nothing was confirmed, so nothing is asked";
  session.confirmPair(view.code);
  EXPECT_FALSE(joined()) << "the owner has not admitted yet";
  admitAtA(view);
  session.confirmPair(std::nullopt);
  EXPECT_TRUE(joined());
}

// A relay that hands the joiner an invitation of a group of its own, and
// that group's challenge: the codes differ, and the owner's code joins nothing.
TEST_F(JoinerPairingTest, ARelaysOwnGroupShowsAnotherCodeThanTheOwnersAndIsNeverEntered) {
  testing::ReplicaDevice e{home.root(), "device-e"};
  SecureReplicaStore replicaE = e.open();
  const GroupSetup substitute = GroupSetup::create(e.identity);
  replicaE.initializeGroup(substitute);
  client.registerGroup(substitute.membership());
  relay.setPairingHostility({.invitationAnchor = substitute.membership().anchor()});
  auto& session = joinByCode();
  const PairApprovalView owners = approveAtA();
  const PairRequest request = *session.configuration().request;
  const PairApprovalView relays = replicaE.beginPairing(request, substitute.membership().anchor().group,
                                                        DevicePermissions::all, kNow);
  client.publishChallenge(relays.challenge, relays.session);

  session.pollPairing();
  ASSERT_TRUE(session.info().code);
  EXPECT_NE(*session.info().code, owners.code);
  EXPECT_FAILURE(session.confirmPair(owners.code), PairingError::confirmationMismatch);
  client.publishAdmission(replicaE.stageAdmission(relays.session, relays.code, kNow));
  session.pollPairing();
  EXPECT_FALSE(session.configuration().group);
}

// The replica took the join but the configuration was not saved: the files
// as they were before the confirmation, with the replica after it.
class JoinRestartTest : public JoinerPairingTest {
 public:
  void joinAndLoseTheConfiguration() {
    auto& session = joinByCode();
    view = approveAtA();
    session.pollPairing();
    const Bytes beforeJoin = files::read(base / kConfigurationFileName, 1 << 22);
    admitAtA(*view);
    session.confirmPair(view->code);
    ASSERT_TRUE(joined());
    this->session.reset();
    files::writeAtomically(base / kConfigurationFileName, beforeJoin);
  }
  std::optional<PairApprovalView> view;
};

TEST_F(JoinRestartTest, TheNextConfirmationCompletesTheJoinFromTheStoredGroup) {
  joinAndLoseTheConfiguration();
  auto& session = open();
  ASSERT_EQ(session.info().code, view->code) << "the code shows again";
  session.confirmPair(view->code);
  EXPECT_TRUE(joined());
  EXPECT_FALSE(session.configuration().request);
}

TEST_F(JoinRestartTest, WithoutTheStoredGroupTheConsumedPairingStillFails) {
  joinAndLoseTheConfiguration();
  {
    testing::RawDatabase database(base / "Database" / SecureReplicaStore::fileName);
    ASSERT_EQ(database.run("DELETE FROM groups"), 0);
  }
  auto& session = open();
  EXPECT_FAILURE(session.confirmPair(view->code), ReplicaStoreError::pairingConsumed);
  EXPECT_FALSE(joined());
}

}  // namespace
}  // namespace quillix::sync
