#include "kit/relay/signed_relay_request.h"

#include <gtest/gtest.h>

#include "kit/identity/envelope/sync_security_error.h"
#include "kit/relay/relay_client_error.h"
#include "platform/encoding/hex.h"
#include "platform/json/json_error.h"
#include "testing/expect_failure.h"
#include "testing/required_keys.h"
#include "testing/relay_fixture.h"

namespace quillix {
namespace {

using quillix::testing::uuidHexOf;
using quillix::testing::uuidOf;

TEST(SignedRelayRequest, GoldenCanonicalFormOfLeaveGroup) {
  SignedRelayRequest request{1, uuidOf(0xA1), uuidOf(0x101), uuidOf(0xB2), 0x0102030405060708,
                             RelayOperation::leaveGroup, {}, {}};
  const std::string expected = "5175696c6c69782f72656c61792d726571756573742f7631"  // "Quillix/relay-request/v1"
                               "00"
                               "01" +
                               uuidHexOf(0xA1) + uuidHexOf(0x101) + uuidHexOf(0xB2) +
                               "0102030405060708"
                               "0e"
                               "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
  const Bytes canonical = request.canonical();
  EXPECT_EQ(canonical.size(), 115u);
  EXPECT_EQ(encoding::hex(canonical), expected);
}

TEST(SignedRelayRequest, CanonicalLimits) {
  const DeviceIdentity identity = quillix::testing::fixedIdentity(1);
  EXPECT_NO_THROW(SignedRelayRequest::sign(uuidOf(1), identity, RelayOperation::pull, Bytes(65536, 'x'), 1));
  EXPECT_FAILURE(SignedRelayRequest::sign(uuidOf(1), identity, RelayOperation::pull, Bytes(65537, 'x'), 1),
                 SyncSecurityError::invalidEnvelope);
  SignedRelayRequest request = SignedRelayRequest::sign(uuidOf(1), identity, RelayOperation::pull, {}, 1);
  for (std::uint8_t version : {0, 2, 255}) {
    request.version = version;
    EXPECT_FAILURE(request.canonical(), SyncSecurityError::invalidEnvelope);
    EXPECT_FAILURE(request.encoded(), SyncSecurityError::invalidEnvelope);
  }
}

TEST(SignedRelayRequest, EverySigningIsFreshAndVerifies) {
  const DeviceIdentity identity = quillix::testing::fixedIdentity(3);
  const Bytes body = bytesOf(R"({"kind":"macos"})");
  const auto a = SignedRelayRequest::sign(uuidOf(7), identity, RelayOperation::registerProfile, body, 42);
  const auto b = SignedRelayRequest::sign(uuidOf(7), identity, RelayOperation::registerProfile, body, 42);
  EXPECT_NE(a.nonce, b.nonce);
  EXPECT_NE(a.signature, b.signature);
  for (const auto* request : {&a, &b}) {
    EXPECT_EQ(request->sender, identity.device());
    EXPECT_EQ(request->signature.size(), 64u);
    EXPECT_TRUE(identity.signingKey().publicKey().isValidSignature(request->signature, request->canonical()));
  }
  const auto owner = SignedRelayRequest::sign(uuidOf(7), identity.ownerID(), identity.ownerSigningKey(),
                                              RelayOperation::pendingPairs, {}, 42);
  EXPECT_EQ(owner.sender, identity.ownerID());
  EXPECT_TRUE(identity.ownerSigningKey().publicKey().isValidSignature(owner.signature, owner.canonical()));
}

TEST(SignedRelayRequest, JsonFormHasEightKeysAndChecksOnlyTypes) {
  const auto request = SignedRelayRequest::sign(uuidOf(7), quillix::testing::fixedIdentity(1),
                                                RelayOperation::idlePolicy, bytesOf("{}"), 9);
  const json::Value value = json::parse(request.encoded());
  EXPECT_EQ(value.size(), 8u);
  EXPECT_EQ(value["group"], uuidOf(7).text());
  EXPECT_EQ(value["operation"], 13);
  EXPECT_EQ(value["body"], "e30=");
  EXPECT_EQ(SignedRelayRequest::fromJson(value), request);

  struct Case {
    const char* key;
    json::Value replacement;
    json::JsonError error;
  };
  const Case cases[] = {
      {"operation", 0, json::JsonError::invalidValue},     {"operation", 15, json::JsonError::invalidValue},
      {"operation", "13", json::JsonError::wrongType},     {"version", -1, json::JsonError::invalidValue},
      {"group", "not-a-uuid", json::JsonError::invalidValue}, {"issuedAt", 1.5, json::JsonError::invalidValue},
      {"body", "***", json::JsonError::invalidValue},      {"signature", nullptr, json::JsonError::nullValue},
  };
  for (const Case& c : cases) {
    json::Value changed = value;
    changed[c.key] = c.replacement;
    EXPECT_FAILURE(SignedRelayRequest::fromJson(changed), c.error);
  }
  quillix::testing::expectEveryKeyRequired(value, [](const json::Value& v) { return SignedRelayRequest::fromJson(v); });
  json::Value second = value;
  second["version"] = 2;
  const SignedRelayRequest decoded = SignedRelayRequest::fromJson(second);
  EXPECT_EQ(decoded.version, 2);
  EXPECT_FAILURE(decoded.encoded(), SyncSecurityError::invalidEnvelope);
}

class SignedRequestsAtTheRelay : public quillix::testing::RelayFixture {
 protected:
  // Posts the JSON text as it stands; the status the relay gives.
  int post(const std::string& text) {
    try {
      client.request("POST", {"v1", "groups", group.text(), "rpc"}, viewOf(text), kRelayResponseCap);
      return 200;
    } catch (const RelayClientFailure& failure) {
      return failure.status();
    }
  }
  SignedRelayRequest signedStatus(std::uint64_t now = kNow) const {
    return SignedRelayRequest::sign(group, self, RelayOperation::deviceStatus, {}, now);
  }
};

TEST_F(SignedRequestsAtTheRelay, AnyChangeAfterSigningIsRefusedButMemberOrderIsNot) {
  struct Case {
    const char* name;
    std::function<void(SignedRelayRequest&)> change;
    const char* refusal;
  };
  const Case cases[] = {
      {"body byte", [](SignedRelayRequest& r) { r.body = bytesOf("{\"idleDays\":31}"); }, "signature"},
      {"operation", [](SignedRelayRequest& r) { r.operation = RelayOperation::leaveGroup; }, "signature"},
      {"issuedAt", [](SignedRelayRequest& r) { r.issuedAt += 1; }, "signature"},
      {"nonce", [](SignedRelayRequest& r) { r.nonce = uuidOf(0xDEAD); }, "signature"},
      {"sender", [&](SignedRelayRequest& r) { r.sender = peer.device(); }, "signature"},
      {"group", [&](SignedRelayRequest& r) { r.group = uuidOf(0xA2); }, "group"},
      {"signature byte", [](SignedRelayRequest& r) { r.signature[10] ^= 1; }, "signature"},
      {"unknown sender", [](SignedRelayRequest& r) { r.sender = uuidOf(0x999); }, "sender"},
  };
  for (const Case& c : cases) {
    SignedRelayRequest request = SignedRelayRequest::sign(group, self, RelayOperation::idlePolicy,
                                                          bytesOf("{\"idleDays\":30}"), kNow);
    c.change(request);
    const auto before = relay.refusals().size();
    EXPECT_EQ(post(json::write(request.toJson())), 403) << c.name;
    ASSERT_EQ(relay.refusals().size(), before + 1) << c.name;
    EXPECT_EQ(relay.refusals().back(), c.refusal) << c.name;
  }
  EXPECT_EQ(relay.group(group).devices[0].idleDays, 30);

  // The same request with its members in reverse order.
  server.clearLog();
  const std::string forward = json::write(signedStatus().toJson());
  nlohmann::ordered_json reversed = nlohmann::ordered_json::object();
  const auto parsed = nlohmann::ordered_json::parse(forward);
  std::vector<std::string> keys;
  for (const auto& item : parsed.items()) keys.push_back(item.key());
  for (auto key = keys.rbegin(); key != keys.rend(); ++key) reversed[*key] = parsed[*key];
  ASSERT_NE(reversed.dump(), forward);
  EXPECT_EQ(post(reversed.dump()), 200);
}

TEST_F(SignedRequestsAtTheRelay, ShapeVersionSizeReplayAndClock) {
  SignedRelayRequest second = signedStatus();
  second.version = 2;
  second.signature = self.signingKey().sign([&] {
    SignedRelayRequest one = second;
    one.version = 1;
    return one.canonical();
  }());
  EXPECT_EQ(post(json::write(second.toJson())), 403);
  EXPECT_EQ(post(R"({"version":1})"), 403);

  const SignedRelayRequest once = signedStatus();
  EXPECT_EQ(post(once.encoded()), 200);
  EXPECT_EQ(post(once.encoded()), 403);
  EXPECT_EQ(post(signedStatus(kNow + 300).encoded()), 200);
  EXPECT_EQ(post(signedStatus(kNow - 300).encoded()), 200);
  EXPECT_EQ(post(signedStatus(kNow + 301).encoded()), 403);
  EXPECT_EQ(post(signedStatus(kNow - 301).encoded()), 403);
  EXPECT_EQ(relay.refusals(), (std::vector<std::string>{"version", "json", "replay", "clock", "clock"}));
}

TEST_F(SignedRequestsAtTheRelay, LargestBodyIsSentAndOneMoreNeverLeaves) {
  std::string body = R"({"kind":")";
  body += std::string(65536 - body.size() - 2, 'k');
  body += "\"}";
  ASSERT_EQ(body.size(), 65536u);
  client.registerProfile(group, self, body.substr(9, body.size() - 11), kNow);
  EXPECT_EQ(relay.group(group).devices[0].kind.size(), 65536u - 11);
  server.clearLog();
  EXPECT_FAILURE(client.registerProfile(group, self, std::string(65537, 'k'), kNow),
                 SyncSecurityError::invalidEnvelope);
  EXPECT_TRUE(server.log().empty());
}

}  // namespace
}  // namespace quillix
