#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "kit/identity/pairing/group_setup.h"
#include "kit/relay/relay_client.h"
#include "platform/json/json.h"
#include "platform/url/url.h"
#include "testing/fake_relay.h"
#include "testing/loopback_https_server.h"
#include "testing/replica_fixtures.h"
#include "testing/sync_device_host_process.h"
#include "testing/temporary_home.h"
#include "testing/test_certificate_authority.h"

namespace quillix::testing {
namespace {

bool holds(const json::Value& list, const std::string& text) {
  return std::ranges::any_of(list, [&](const json::Value& item) { return item == text; });
}

// Devices of one user, each a device host process in a home of its own,
// pairing through the fake relay on the loopback.
class PairedDevicesTest : public ::testing::Test {
 public:
  static constexpr std::uint64_t kNow = 1'800'000'000;

  PairedDevicesTest() { relay.setClock(kNow); }

  std::unique_ptr<SyncDeviceHostProcess> device(const std::string& name) {
    return std::make_unique<SyncDeviceHostProcess>(QUILLIX_SYNC_DEVICE_HOST, home.root() / name,
                                                   authority.authorityFile(), kNow);
  }
  static json::Value command(const std::string& name, json::Value fields = json::Value::object()) {
    fields["command"] = name;
    return fields;
  }
  static json::Value info(SyncDeviceHostProcess& device) { return device.expectOk(command("info")); }
  // A group founded on the relay with a quick invitation open.
  json::Value inviting(SyncDeviceHostProcess& owner) {
    owner.expectOk(command("create", {{"endpoint", server.baseUrl()}}));
    owner.expectOk(command("invite"));
    return info(owner);
  }
  void joinByCode(SyncDeviceHostProcess& joiner, const json::Value& invitation) {
    joiner.expectOk(command("joinCode", {{"code", invitation.at("accessCode")}, {"endpoint", server.baseUrl()}}));
  }
  std::size_t requestsTo(const std::string& tail) const {
    return static_cast<std::size_t>(
        std::ranges::count_if(server.log(), [&](const LoggedRequest& request) { return request.path.ends_with(tail); }));
  }

  TemporaryHome home;
  TestCertificateAuthority authority{home.root() / "ca"};
  LoopbackHttpsServer server{authority, authority.loopbackServer()};
  FakeRelay relay{server};
};

class PairingWayTest : public PairedDevicesTest, public ::testing::WithParamInterface<bool> {};

TEST_P(PairingWayTest, BothUsersConfirmTheSameCodeAndTheDevicesShareOneGroup) {
  const bool byCode = GetParam();
  auto owner = device("owner");
  auto joiner = device("joiner");
  const json::Value invitation = inviting(*owner);
  if (byCode) {
    joinByCode(*joiner, invitation);
  } else {
    joiner->expectOk(command("joinLink", {{"link", invitation.at("link")}}));
  }

  server.clearLog();
  owner->expectOk(command("poll"));
  EXPECT_EQ(requestsTo("/pair-challenge"), 1u) << "the challenge goes out as the claim is taken";
  EXPECT_EQ(requestsTo("/admission"), 0u) << "nobody is admitted unconfirmed";
  joiner->expectOk(command("poll"));
  const json::Value ownerShows = info(*owner);
  const json::Value joinerShows = info(*joiner);
  ASSERT_TRUE(ownerShows.contains("code") && joinerShows.contains("code"));
  EXPECT_EQ(ownerShows.at("code"), joinerShows.at("code"));
  EXPECT_EQ(ownerShows.at("code").get<std::string>().size(), 6u);

  owner->expectOk(command("confirm", {{"code", ownerShows.at("code")}}));
  EXPECT_EQ(requestsTo("/admission"), 1u);
  joiner->expectOk(command("confirm", {{"code", joinerShows.at("code")}}));

  const json::Value ownerAfter = info(*owner);
  const json::Value joined = info(*joiner);
  ASSERT_TRUE(joined.value("configured", false));
  EXPECT_EQ(joined.at("group"), ownerAfter.at("group"));
  EXPECT_EQ(joined.at("epoch"), ownerAfter.at("epoch"));
  EXPECT_EQ(joined.at("count"), 2);
  EXPECT_TRUE(joined.at("learning") && joined.at("clipboard") && joined.at("automaticClipboard"));
  EXPECT_TRUE(joined.at("personalEpochCurrent"));

  // The joiner's next status refresh registers its kind with the relay.
  joiner->expectOk(command("poll"));
  owner->expectOk(command("poll"));
  const json::Value rows = info(*owner).at("devices");
  EXPECT_TRUE(std::ranges::any_of(rows, [&](const json::Value& row) {
    return row.at("device") == joined.at("device") && row.at("kind") == "macos";
  }));

  // A round on each carries a learned word and a clipboard text across.
  joiner->expectOk(command("learn", {{"reading", "shijie"}, {"text", "世界"}}));
  joiner->expectOk(command("send", {{"text", "你好，世界"}}));
  owner->expectOk(command("sync"));
  const json::Value received = info(*owner);
  EXPECT_TRUE(holds(received.at("words"), "世界")) << json::write(received);
  EXPECT_TRUE(holds(received.at("clips"), "你好，世界")) << json::write(received);
}

INSTANTIATE_TEST_SUITE_P(ByCodeAndByLink, PairingWayTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "AccessCode" : "QrLink"; });

TEST_F(PairedDevicesTest, AStrangerWhoClaimsFirstShowsACodeTheJoinerDoesNotAndIsNeverAdmitted) {
  auto owner = device("owner");
  auto stranger = device("stranger");
  auto joiner = device("joiner");
  const json::Value invitation = inviting(*owner);
  joinByCode(*stranger, invitation);
  joinByCode(*joiner, invitation);

  owner->expectOk(command("poll"));
  stranger->expectOk(command("poll"));
  joiner->expectOk(command("poll"));
  const json::Value ownerShows = info(*owner);
  ASSERT_TRUE(ownerShows.contains("code"));
  EXPECT_EQ(info(*stranger).at("code"), ownerShows.at("code"));
  EXPECT_FALSE(info(*joiner).contains("code")) << "the user sees no matching code here";

  server.clearLog();
  owner->expectOk(command("close"));
  EXPECT_EQ(owner->errorOf(command("confirm", {{"code", ownerShows.at("code")}})), "PairingError.0")
      << "nothing waits for a confirmation";
  stranger->expectOk(command("confirm", {{"code", ownerShows.at("code")}}));
  owner->expectOk(command("poll"));
  stranger->expectOk(command("poll"));
  EXPECT_EQ(requestsTo("/admission"), 0u);
  EXPECT_EQ(info(*owner).at("count"), 1);
  EXPECT_FALSE(info(*stranger).value("configured", true));
}

// The relay answers the joiner's claim with an invitation of a group of its
// own and serves that group's challenge: the two users see different codes.
TEST_F(PairedDevicesTest, ARelaysOwnGroupGivesTheJoinerAnotherCodeAndJoinsNothing) {
  const ReplicaDevice substitute{home.root(), "relay-device"};
  SecureReplicaStore substituteReplica = substitute.open();
  const GroupSetup relays = GroupSetup::create(substitute.identity);
  substituteReplica.initializeGroup(relays);
  const RelayClient client(Url::parse(server.baseUrl()), false);
  client.registerGroup(relays.membership());

  auto owner = device("owner");
  auto joiner = device("joiner");
  const json::Value invitation = inviting(*owner);
  relay.setPairingHostility({.invitationAnchor = relays.membership().anchor()});
  joinByCode(*joiner, invitation);
  owner->expectOk(command("poll"));
  const PairRequest request = relay.claims().at(0).request;
  const PairApprovalView view =
      substituteReplica.beginPairing(request, relays.membership().anchor().group, DevicePermissions::all, kNow);
  client.publishChallenge(view.challenge, view.session);
  client.publishAdmission(substituteReplica.stageAdmission(view.session, view.code, kNow));

  joiner->expectOk(command("poll"));
  const json::Value ownerShows = info(*owner);
  const json::Value joinerShows = info(*joiner);
  ASSERT_TRUE(ownerShows.contains("code") && joinerShows.contains("code"));
  EXPECT_NE(joinerShows.at("code"), ownerShows.at("code"));
  EXPECT_EQ(joiner->errorOf(command("confirm", {{"code", ownerShows.at("code")}})), "PairingError.4")
      << "confirmationMismatch";
  joiner->expectOk(command("poll"));
  EXPECT_FALSE(info(*joiner).value("configured", true));
}

}  // namespace
}  // namespace quillix::testing
