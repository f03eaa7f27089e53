#include "kit/relay/device_group_status.h"

#include <gtest/gtest.h>

#include "kit/identity/membership/membership_error.h"
#include "kit/relay/relay_client_error.h"
#include "kit/relay/signed_relay_request.h"
#include "platform/json/json_error.h"
#include "testing/expect_failure.h"
#include "testing/read_alike.h"
#include "testing/required_keys.h"
#include "testing/relay_fixture.h"

namespace quillix {
namespace {

using quillix::testing::uuidOf;

TEST(GroupDeviceStatus, DisplayNamesAndMobileKinds) {
  struct Case {
    const char* kind;
    const char* name;
    bool mobile;
  };
  const Case cases[] = {{"ios", "iPhone / iPad", true},     {"android", "Android 手机", true},
                        {"macos", "Mac", false},            {"windows", "Windows 电脑", false},
                        {"", "待更新的设备", false},         {"linux", "待更新的设备", false},
                        {"iOS", "待更新的设备", false}};
  for (const Case& c : cases) {
    const GroupDeviceStatus row{uuidOf(1), c.kind, 30, 0, false, false};
    EXPECT_EQ(row.displayName(), c.name) << c.kind;
    EXPECT_EQ(row.mobile(), c.mobile) << c.kind;
  }
}

TEST(DeviceGroupStatus, JsonForms) {
  const std::string row = R"({"device":"00000000-0000-4000-8000-000000000001","idleDays":30,"inactive":false,)"
                          R"("isSelf":true,"kind":"macos","lastSeen":18446744073709551615})";
  const GroupDeviceStatus expected{uuidOf(1), "macos", 30, 18446744073709551615u, false, true};
  for (const std::string& text : {R"({"departed":false,"devices":[)" + row + "]}",
                                  R"({"departed":false,"reason":null,"extra":1,"devices":[)" + row + "]}"}) {
    const DeviceGroupStatus status = DeviceGroupStatus::fromJson(json::parse(text));
    EXPECT_FALSE(status.reason) << text;
    ASSERT_EQ(status.devices.size(), 1u);
    EXPECT_EQ(status.devices[0], expected);
  }
  EXPECT_EQ(json::write(DeviceGroupStatus{false, std::nullopt, {expected}}.toJson()),
            R"({"departed":false,"devices":[)" + row + "]}");
  EXPECT_EQ(json::write(DeviceGroupStatus{true, "removed", {}}.toJson()),
            R"({"departed":true,"devices":[],"reason":"removed"})");

  const json::Value rowValue = json::parse(row);
  quillix::testing::expectEveryKeyRequired(rowValue, [](const json::Value& v) { return GroupDeviceStatus::fromJson(v); });
  json::Value badDevice = rowValue;
  badDevice["device"] = "1";
  EXPECT_FAILURE(GroupDeviceStatus::fromJson(badDevice), json::JsonError::invalidValue);
  EXPECT_FAILURE(DeviceGroupStatus::fromJson(json::parse(R"({"devices":[]})")), json::JsonError::missingKey);
  EXPECT_FAILURE(DeviceGroupStatus::fromJson(json::parse(R"({"departed":false,"reason":7,"devices":[]})")),
                 json::JsonError::wrongType);
}

class DeviceOperations : public quillix::testing::RelayFixture {
 protected:
  // The body of the last signed request the relay received.
  std::string lastSignedBody() const {
    const auto log = server.log();
    return textOf(SignedRelayRequest::fromJson(json::parse(log.back().body)).body);
  }
};

// The reply is read for the members the status reads, at every depth; it
// reads, and refuses, as the whole tree would.
TEST(DeviceGroupStatus, ReadsTheReplyAsTheWholeTree) {
  const DeviceGroupStatus status{
      true, "removed", {{uuidOf(1), "macos", 30, 7, false, true}, {uuidOf(2), "ios", -1, 0, true, false}}};
  testing::expectReadsAsTheTree<DeviceGroupStatus, MembershipError, RelayClientError>(status.toJson(),
                                                                                        DeviceGroupStatus::decode);
}

TEST_F(DeviceOperations, BodiesAreExactlyTheOneKeyObjects) {
  client.registerProfile(group, self, "macos", kNow);
  EXPECT_EQ(lastSignedBody(), R"({"kind":"macos"})");
  for (int days : {1, 90}) {
    client.setIdleDays(days, group, self, kNow);
    EXPECT_EQ(lastSignedBody(), R"({"idleDays":)" + std::to_string(days) + "}");
    EXPECT_EQ(relay.group(group).devices[0].idleDays, days);
  }
  server.clearLog();
  for (int days : {0, -1, 91}) EXPECT_FAILURE(client.setIdleDays(days, group, self, kNow), MembershipError::malformed);
  EXPECT_TRUE(server.log().empty());
  client.deviceStatus(group, self, kNow);
  EXPECT_EQ(lastSignedBody(), "");
}

TEST_F(DeviceOperations, StatusTableAndDeparture) {
  DeviceGroupStatus status = client.deviceStatus(group, self, kNow);
  EXPECT_FALSE(status.departed);
  EXPECT_FALSE(status.reason);
  const std::vector<GroupDeviceStatus> expected = {{self.device(), "macos", 30, 100, false, true},
                                                   {peer.device(), "ios", 14, 200, true, false}};
  EXPECT_EQ(status.devices, expected);
  EXPECT_TRUE(client.deviceStatus(group, peer, kNow).devices[1].isSelf);

  client.leaveGroup(group, self, kNow);
  status = client.deviceStatus(group, self, kNow);
  EXPECT_TRUE(status.departed);
  EXPECT_EQ(status.reason, "left");
  EXPECT_FALSE(client.deviceStatus(group, peer, kNow).departed);
}

TEST_F(DeviceOperations, HostileAnswersReadAsTheyStand) {
  auto row = relay.group(group).devices[1];
  row.departed = true;
  row.reason = std::string(1 << 20, 'r');
  relay.setDevice(group, row);
  const DeviceGroupStatus status = client.deviceStatus(group, peer, kNow);
  EXPECT_TRUE(status.departed);
  EXPECT_EQ(status.reason->size(), 1u << 20);

  const encoding::Uuid other = uuidOf(0xA9);
  relay.seedGroup(other, self.ownerID(), self.ownerSigningKey().publicKey().raw());
  relay.seedDevice(other, {uuidOf(0x333), Bytes(32, 1), "windows", 7, 1, false, false, {}});
  relay.answerStatusWithGroup(group, other);
  const DeviceGroupStatus foreign = client.deviceStatus(group, self, kNow);
  ASSERT_EQ(foreign.devices.size(), 1u);
  EXPECT_EQ(foreign.devices[0].device, uuidOf(0x333));
}

TEST_F(DeviceOperations, RefusedAcceptanceAndBrokenAnswers) {
  using quillix::testing::Fault;
  server.inject(relay.rpcPattern(), Fault{.body = R"({"accepted":false})"});
  EXPECT_FAILURE(client.leaveGroup(group, self, kNow), RelayClientError::invalidResponse);
  server.inject(relay.rpcPattern(), Fault{.body = R"({"departed":false})"});
  EXPECT_FAILURE(client.deviceStatus(group, self, kNow), json::JsonError::missingKey);
  server.inject(relay.rpcPattern(), Fault{.flipByte = 0});
  EXPECT_FAILURE(client.deviceStatus(group, self, kNow), json::JsonError::malformed);
  server.inject(relay.rpcPattern(), Fault{.reorderKeys = true});
  EXPECT_EQ(client.deviceStatus(group, self, kNow).devices.size(), 2u);
  server.inject(relay.rpcPattern(), Fault{.status = 403});
  EXPECT_FAILURE(client.registerProfile(group, self, "macos", kNow), RelayClientError::httpStatus);
}

}  // namespace
}  // namespace quillix
