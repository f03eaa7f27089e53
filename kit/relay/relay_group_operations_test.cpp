#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "kit/identity/envelope/secure_envelope.h"
#include "kit/identity/envelope/sync_security_error.h"
#include "kit/identity/membership/membership_error.h"
#include "kit/identity/membership/verified_membership.h"
#include "kit/identity/pairing/group_setup.h"
#include "kit/identity/pairing/pairing_error.h"
#include "kit/identity/replica/replica_store_error.h"
#include "kit/relay/relay_client.h"
#include "kit/relay/relay_client_error.h"
#include "platform/json/json.h"
#include "platform/json/json_error.h"
#include "platform/json/json_read.h"
#include "platform/encoding/base64.h"
#include "testing/expect_failure.h"
#include "testing/relay_fixture.h"

namespace quillix {
namespace {

using quillix::testing::Reply;
using quillix::testing::uuidOf;

GroupMember memberOf(const DeviceIdentity& identity) {
  return {identity.device(), identity.signingKey().publicKey().raw(), identity.exchangeKey().publicKey().raw(),
          DevicePermissions::all};
}

// The wire's members in reverse order: what a relay that reorders keys sends.
std::string reversedMembers(const Bytes& wire) {
  const json::Value object = json::parse(wire);
  std::vector<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  std::ranges::reverse(keys);
  std::string text = "{";
  for (const auto& key : keys) text += (text.size() > 1 ? "," : "") + json::write(key) + ":" + json::write(object[key]);
  return text + "}";
}

// A scripted relay: every route answers what the test sets, so that the
// requests the client makes and its reading of answers can be seen apart
// from any relay's own rules.
class RelayGroupOperations : public quillix::testing::RelayFixture {
 protected:
  GroupSetup founded = GroupSetup::create(self);
  GroupSetup grown = founded.changingMembers({memberOf(self), memberOf(peer)}, self);
  std::string answer = R"({"accepted":true})";
  RelayClient scripted{Url::parse(server.baseUrl() + "/s"), false};

  void SetUp() override {
    RelayFixture::SetUp();
    for (const char* method : {"POST", "PUT"}) {
      server.route(method, "/s/v1/groups(/.*)?", [this](const auto&) { return Reply{200, answer}; });
    }
  }

  WrappedGroupKey rotationFor(const DeviceIdentity& member) const {
    return WrappedGroupKey::seal(grown, member.device(), Bytes(32, 0), self, kNow, kNow + 600).package;
  }

  // A challenge template is a package without its sealed key and with an unsigned statement.
  AdmissionBundle admission() const {
    WrappedGroupKey packageTemplate = rotationFor(peer);
    packageTemplate.sealedKey.clear();
    packageTemplate.membership.signature.clear();
    return {uuidOf(0x5E), PairingChallenge(packageTemplate), grown.membership().statement(),
            {rotationFor(peer), rotationFor(self)}};
  }

  SecureEnvelope envelope(SyncDomain domain = SyncDomain::clipboard, unsigned event = 0xE1) const {
    SecureEnvelope e;
    e.group = grown.membership().anchor().group;
    e.sender = peer.device();
    e.event = uuidOf(event);
    e.epoch = 1;
    e.sequence = 7;
    e.domain = domain;
    e.issuedAt = kNow;
    e.expiresAt = kNow + 600;
    e.ciphertext = Bytes(24, 0x5A);
    e.signature = Bytes(64, 0x33);
    return e;
  }

  testing::LoggedRequest only() const {
    const auto log = server.log();
    EXPECT_EQ(log.size(), 1u);
    return log.empty() ? testing::LoggedRequest{} : log.back();
  }
  // The body of the one signed request, as the relay reads it.
  std::string signedBodyText() const {
    const auto request = json::parse(only().body);
    const Bytes body = json::read<Bytes>(request, "body");
    return std::string(body.begin(), body.end());
  }
  std::string groupText() const { return grown.membership().anchor().group.text(); }
};

TEST_F(RelayGroupOperations, PlainRequestsUseTheirMethodPathAndUpperCaseGroup) {
  const std::string g = groupText();
  struct Case {
    const char* name;
    std::function<void()> run;
    std::string method;
    std::string path;
    std::string body;
  };
  const auto wire = envelope().encoded();
  const Bytes statement = grown.membership().statement().encoded();
  const std::string statementText(statement.begin(), statement.end());
  answer = R"({"accepted":true,"event":")" + envelope().event.text() + "\"}";
  const std::vector<Case> cases = {
      {"register", [&] { scripted.registerGroup(grown.membership()); }, "POST", "/s/v1/groups", statementText},
      {"membership", [&] { scripted.publishMembership(grown.membership()); }, "PUT",
       "/s/v1/groups/" + g + "/membership", statementText},
      {"push", [&] { scripted.push(wire); }, "POST", "/s/v1/groups/" + g + "/events",
       std::string(wire.begin(), wire.end())},
      {"key", [&] { scripted.publishKey(rotationFor(peer)); }, "POST", "/s/v1/groups/" + g + "/keys", ""},
  };
  for (const auto& c : cases) {
    server.clearLog();
    c.run();
    const auto request = only();
    EXPECT_EQ(request.method, c.method) << c.name;
    EXPECT_EQ(request.path, c.path) << c.name;
    if (!c.body.empty()) {
      EXPECT_EQ(request.body, c.body) << c.name;
    }
  }
  EXPECT_EQ(std::ranges::count_if(g, [](char c) { return c >= 'a' && c <= 'f'; }), 0);
}

TEST_F(RelayGroupOperations, PushSendsTheWireUnchangedAndNeedsItsEventAccepted) {
  // A wire with its members in another order is still sent byte for byte.
  const std::string reordered = reversedMembers(envelope().encoded());

  struct Case {
    const char* name;
    std::string answer;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"named", R"({"accepted":true,"event":")" + envelope().event.text() + "\"}", true},
      {"no event", R"({"accepted":true})", false},
      {"other event", R"({"accepted":true,"event":")" + uuidOf(0x99).text() + "\"}", false},
      {"refused", R"({"accepted":false,"event":")" + envelope().event.text() + "\"}", false},
  };
  for (const auto& c : cases) {
    server.clearLog();
    answer = c.answer;
    if (c.accepted) {
      scripted.push(bytesOf(reordered));
    } else {
      SCOPED_TRACE(c.name);
      EXPECT_FAILURE(scripted.push(bytesOf(reordered)), RelayClientError::invalidResponse);
    }
    EXPECT_EQ(only().body, reordered) << c.name;
  }
}

TEST_F(RelayGroupOperations, AnAcceptanceWithoutEventSatisfiesEveryOtherPlainRequest) {
  scripted.registerGroup(grown.membership());
  scripted.publishAdmission(admission());
  scripted.publishMembership(grown.membership());
  scripted.publishKey(rotationFor(peer));
  scripted.publishMemberChange({grown.membership().statement(), {rotationFor(peer)}, rotationFor(self)});
  answer = R"({"accepted":false})";
  EXPECT_FAILURE(scripted.registerGroup(grown.membership()), RelayClientError::invalidResponse);
  EXPECT_FAILURE(scripted.publishKey(rotationFor(peer)), RelayClientError::invalidResponse);
  answer = R"({"event":"x"})";
  EXPECT_FAILURE(scripted.publishMembership(grown.membership()), json::JsonError::missingKey);
}

TEST_F(RelayGroupOperations, ChecksBeforeSendingLeaveTheRelayUntouched) {
  WrappedGroupKey stranger = rotationFor(peer);
  stranger.recipient = uuidOf(0x777);
  SecureEnvelope lasting = envelope();
  lasting.expiresAt = lasting.issuedAt;
  struct Case {
    const char* name;
    std::function<void()> run;
    std::function<void(const std::function<void()>&)> expect;
  };
  const std::vector<Case> cases = {
      {"not an envelope", [&] { scripted.push(bytesOf(R"({"hello":1})")); },
       [](const auto& run) { EXPECT_FAILURE(run(), json::JsonError::missingKey); }},
      {"envelope breaking its rules", [&] { scripted.push(bytesOf(json::write([&] {
         auto object = json::parse(envelope().encoded());
         object["expiresAt"] = kNow;
         return object;
       }()))); },
       [](const auto& run) { EXPECT_FAILURE(run(), SyncSecurityError::invalidEnvelope); }},
      {"package for no member", [&] { scripted.publishKey(stranger); },
       [](const auto& run) { EXPECT_FAILURE(run(), PairingError::wrongRecipient); }},
      {"mask 0", [&] { scripted.pull(group, self, kNow, 0); },
       [](const auto& run) { EXPECT_FAILURE(run(), ReplicaStoreError::sharingDisabled); }},
      {"mask 4", [&] { scripted.pull(group, self, kNow, 4); },
       [](const auto& run) { EXPECT_FAILURE(run(), ReplicaStoreError::sharingDisabled); }},
      {"101 acknowledgements", [&] { scripted.acknowledge(group, self, std::vector<encoding::Uuid>(101, uuidOf(3)), kNow); },
       [](const auto& run) { EXPECT_FAILURE(run(), RelayClientError::invalidResponse); }},
  };
  for (const auto& c : cases) {
    c.expect(c.run);
    EXPECT_TRUE(server.log().empty()) << c.name;
  }
}

TEST_F(RelayGroupOperations, AdmissionAndMemberChangeCarryTheStatementOnceWithSortedKeys) {
  scripted.publishAdmission(admission());
  auto request = only();
  EXPECT_EQ(request.path, "/s/v1/groups/" + groupText() + "/admission");
  json::Value body = json::parse(request.body);
  EXPECT_EQ(json::write(body), request.body);  // sorted at every depth, no spaces
  std::vector<std::string> keys;
  for (auto it = body.begin(); it != body.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"challenge", "membership", "packages", "session"}));
  ASSERT_EQ(body["packages"].size(), 2u);
  for (const auto& package : body["packages"]) EXPECT_FALSE(package.contains("membership"));
  EXPECT_FALSE(body["challenge"]["template"].contains("membership"));
  EXPECT_EQ(SignedMembership::fromJson(body["membership"]).encoded(), grown.membership().statement().encoded());

  struct Case {
    const char* name;
    std::vector<WrappedGroupKey> packages;
  };
  for (const auto& c : std::vector<Case>{{"none", {}}, {"one", {rotationFor(peer)}}}) {
    server.clearLog();
    scripted.publishMemberChange({grown.membership().statement(), c.packages, rotationFor(self)});
    request = only();
    EXPECT_EQ(request.path, "/s/v1/groups/" + groupText() + "/change") << c.name;
    body = json::parse(request.body);
    EXPECT_EQ(body.size(), 2u) << c.name;
    EXPECT_TRUE(body.contains("membership")) << c.name;
    ASSERT_TRUE(body["packages"].is_array()) << c.name;
    EXPECT_EQ(body["packages"].size(), c.packages.size()) << c.name;
    for (const auto& package : body["packages"]) EXPECT_FALSE(package.contains("membership")) << c.name;
    // The local package never leaves the device.
    for (const auto& package : body["packages"]) EXPECT_NE(package["recipient"], self.device().text()) << c.name;
  }
}

TEST_F(RelayGroupOperations, PullSendsItsBodyAsTextAndReturnsSortedWires) {
  struct Case {
    std::uint8_t mask;
    std::string body;
  };
  answer = R"({"events":[]})";
  for (const auto& c : std::vector<Case>{{3, R"({"limit":2,"domains":3})"}, {1, R"({"limit":2,"domains":1})"},
                                         {2, R"({"limit":2,"domains":2})"}}) {
    server.clearLog();
    EXPECT_TRUE(scripted.pull(group, self, kNow, c.mask).empty());
    EXPECT_EQ(signedBodyText(), c.body);
    EXPECT_EQ(json::read<std::uint8_t>(json::parse(only().body), "operation"), 2);
  }

  const auto wire = envelope().encoded();
  const std::string reversed = reversedMembers(wire);
  answer = R"({"extra":1,"events":[)" + reversed + "," + std::string(wire.begin(), wire.end()) + "]}";
  const auto pulled = scripted.pull(group, self, kNow, 3);
  ASSERT_EQ(pulled.size(), 2u);
  EXPECT_EQ(pulled[0], (PulledEvent{envelope().event, wire}));
  EXPECT_EQ(pulled[1], pulled[0]);
}

TEST_F(RelayGroupOperations, PullRefusesWhatNoPassCouldAcknowledge) {
  const auto text = [](const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); };
  const std::string valid = text(envelope().encoded());
  auto spoiled = json::parse(envelope(SyncDomain::clipboard, 0xE2).encoded());
  spoiled["signature"] = encoding::base64(Bytes(12, 1));
  auto nameless = spoiled;
  nameless.erase("event");
  auto badName = spoiled;
  badName["event"] = "not-a-uuid";

  struct Case {
    const char* name;
    std::string events;
    std::function<void(const std::function<void()>&)> expect;
  };
  const std::vector<Case> failing = {
      {"three valid", valid + "," + valid + "," + valid,
       [](const auto& run) { EXPECT_FAILURE(run(), RelayClientError::invalidResponse); }},
      {"nameless spoiled", json::write(nameless),
       [](const auto& run) { EXPECT_FAILURE(run(), json::JsonError::missingKey); }},
      {"unreadable name", valid + "," + json::write(badName),
       [](const auto& run) { EXPECT_FAILURE(run(), json::JsonError::invalidValue); }},
      {"not an object", "7", [](const auto& run) { EXPECT_FAILURE(run(), json::JsonError::wrongType); }},
  };
  for (const auto& c : failing) {
    answer = R"({"events":[)" + c.events + "]}";
    c.expect([&] { scripted.pull(group, self, kNow, 3); });
  }
  answer = R"({"events":)" + valid + "}";
  EXPECT_FAILURE(scripted.pull(group, self, kNow, 3), json::JsonError::wrongType);

  // A spoiled element that names its event comes back without a wire.
  answer = R"({"events":[)" + json::write(spoiled) + "," + valid + "]}";
  const auto pulled = scripted.pull(group, self, kNow, 3);
  ASSERT_EQ(pulled.size(), 2u);
  EXPECT_EQ(pulled[0], (PulledEvent{uuidOf(0xE2), std::nullopt}));
  EXPECT_EQ(pulled[1], (PulledEvent{envelope().event, envelope().encoded()}));
}

// Each event is judged by the wire its sorted-key encoding would be, read as
// the list streams by: white space the relay adds does not count against the
// envelope's bound, unknown members do, and a fault anywhere in the answer
// still decides over a list that was read.
TEST_F(RelayGroupOperations, PullJudgesEachEventByItsSortedWire) {
  const Bytes wire = envelope().encoded();
  const std::string spaced = "{" + std::string(4 * 1024 * 1024, ' ') + reversedMembers(wire).substr(1);
  // The envelope with an unknown member that makes its sorted encoding
  // `extra` bytes longer than the largest wire.
  const auto padded = [&](std::ptrdiff_t extra, bool named) {
    json::Value object = json::parse(wire);
    if (!named) object.erase("event");
    object["pad"] = "";
    const auto length = std::ptrdiff_t(SecureEnvelope::maximumWireBytes) - std::ptrdiff_t(json::write(object).size());
    object["pad"] = std::string(std::size_t(length + extra), 'p');
    return reversedMembers(bytesOf(json::write(object)));
  };
  struct Case {
    const char* name;
    std::string answer;
    std::vector<PulledEvent> pulled;
  };
  const std::vector<Case> reading = {
      {"spaced past the bound", R"({"events":[)" + spaced + "]}", {{envelope().event, wire}}},
      {"at the bound", R"({"events":[)" + padded(0, true) + "]}", {{envelope().event, wire}}},
      {"past the bound, named", R"({"events":[)" + padded(1, true) + "]}", {{envelope().event, std::nullopt}}},
  };
  for (const Case& c : reading) {
    answer = c.answer;
    EXPECT_EQ(scripted.pull(group, self, kNow, 3), c.pulled) << c.name;
  }
  answer = R"({"events":[)" + padded(1, false) + "]}";
  EXPECT_FAILURE(scripted.pull(group, self, kNow, 3), SyncSecurityError::invalidEnvelope);
  const std::string valid(wire.begin(), wire.end());
  answer = R"({"events":[)" + padded(1, false) + "," + valid + "," + valid + "]}";
  EXPECT_FAILURE(scripted.pull(group, self, kNow, 3), RelayClientError::invalidResponse);
  answer = R"({"events":[)" + valid + R"(],"x":[1,]})";
  EXPECT_FAILURE(scripted.pull(group, self, kNow, 3), json::JsonError::malformed);
  answer = R"({"events":[)" + valid + "," + valid + "," + valid + "]";
  EXPECT_FAILURE(scripted.pull(group, self, kNow, 3), json::JsonError::malformed);
}

TEST_F(RelayGroupOperations, AcknowledgeSendsTheEventsInOrder) {
  struct Case {
    const char* name;
    std::vector<encoding::Uuid> events;
  };
  std::vector<encoding::Uuid> hundred;
  for (unsigned i = 0; i < 100; ++i) hundred.push_back(uuidOf(1000 - i));
  for (const auto& c : std::vector<Case>{{"none", {}}, {"two", {uuidOf(9), uuidOf(2)}}, {"hundred", hundred}}) {
    server.clearLog();
    scripted.acknowledge(group, self, c.events, kNow);
    json::Value expected = json::Value::array();
    for (const auto& event : c.events) expected.push_back(event.text());
    EXPECT_EQ(signedBodyText(), json::write(json::Value{{"events", expected}})) << c.name;
  }
  server.clearLog();
  scripted.acknowledge(group, self, {}, kNow);
  EXPECT_EQ(signedBodyText(), R"({"events":[]})");
}

TEST_F(RelayGroupOperations, SignedAnswersAreNormalisedAndChecked) {
  const auto statement = grown.membership().statement();
  answer = json::write(json::Value{{"membership", statement.toJson()}, {"other", 1}});
  EXPECT_EQ(scripted.membership(group, self, kNow).encoded(), statement.encoded());
  EXPECT_EQ(json::read<std::uint8_t>(json::parse(only().body), "operation"), 1);

  auto unsorted = statement;
  std::ranges::reverse(unsorted.members);  // decodes, then fails the canonical check
  unsorted.revision = 0;
  answer = json::write(json::Value{{"membership", unsorted.toJson()}});
  EXPECT_FAILURE(scripted.membership(group, self, kNow), MembershipError::malformed);
  answer = R"({"package":{}})";
  EXPECT_FAILURE(scripted.membership(group, self, kNow), json::JsonError::missingKey);

  server.clearLog();
  const auto package = rotationFor(peer);
  answer = json::write(json::Value{{"package", package.toJson()}});
  EXPECT_EQ(scripted.keyPackage(group, peer, kNow).encoded(), package.encoded());
  EXPECT_EQ(json::read<std::uint8_t>(json::parse(only().body), "operation"), 4);
  auto stranger = package;
  stranger.recipient = uuidOf(0x777);
  answer = json::write(json::Value{{"package", stranger.toJson()}});
  EXPECT_FAILURE(scripted.keyPackage(group, peer, kNow), PairingError::wrongRecipient);
}

}  // namespace
}  // namespace quillix
