#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kit/identity/envelope/secure_envelope.h"
#include "kit/identity/envelope/sync_security_error.h"
#include "kit/identity/pairing/group_setup.h"
#include "kit/identity/replica/replica_store_error.h"
#include "kit/learning/learning_model.h"
#include "kit/relay/relay_client.h"
#include "kit/relay/relay_client_error.h"
#include "kit/relay/relay_sync_pass.h"
#include "platform/encoding/base64.h"
#include "platform/json/json.h"
#include "testing/expect_failure.h"
#include "testing/fake_relay.h"
#include "testing/identity_fixtures.h"
#include "testing/loopback_https_server.h"
#include "testing/replica_fixtures.h"
#include "testing/relay_group_devices.h"
#include "testing/temporary_home.h"

namespace quillix {
namespace {

using testing::uuidOf;

constexpr std::uint64_t kNow = testing::RelayGroupDevices::kNow;
constexpr SyncConsent kBoth{true, true};

class RelaySyncPassTest : public ::testing::Test, protected testing::RelayGroupDevices {
 protected:
  SyncPassResult passA(SyncConsent consent = kBoth) {
    return RelaySyncPass::run(id, replicaA, *a.vault, client, consent, kNow);
  }
  SyncPassResult passB(SyncConsent consent = kBoth, std::uint64_t at = kNow) {
    return RelaySyncPass::run(id, replicaB, *b.vault, client, consent, at);
  }
  void clip(const std::string& text, unsigned event) {
    replicaA.enqueue(bytesOf(text), SyncDomain::clipboard, id, true, kNow, uuidOf(event));
  }
  std::vector<std::string> clipsAtB() {
    std::vector<std::string> out;
    for (const auto& item : replicaB.clipboard(id, kNow)) out.push_back(item.text);
    return out;
  }
  std::size_t queuedForB() const { return relay.group(id).queues[b.identity.device()].size(); }
  std::vector<std::string> requestsOf(const std::string& path) const {
    std::vector<std::string> out;
    for (const auto& request : server.log()) {
      if (request.path.ends_with(path)) out.push_back(request.body);
    }
    return out;
  }

};

TEST_F(RelaySyncPassTest, ClipsTravelFromAToBOnceAndASecondPassMovesNothing) {
  clip("你好", 0xE1);
  clip("墨舟", 0xE2);
  const auto sent = passA();
  EXPECT_EQ(sent.submitted, 2);
  EXPECT_EQ(sent.received, 0);
  const auto got = passB();
  EXPECT_EQ(got.received, 2);
  EXPECT_EQ(clipsAtB(), (std::vector<std::string>{"你好", "墨舟"}));
  EXPECT_EQ(queuedForB(), 0u);
  EXPECT_EQ(requestsOf("/keys").size(), 0u);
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

// The real client, with a consent update landing while the pull is under way:
// no relay can be made to time that.
class UpdateDuringPull final : public RelaySyncTransport {
 public:
  UpdateDuringPull(const RelayClient& client, SyncConsentGate& gate) : client_(client), gate_(gate) {}
  SignedMembership membership(const encoding::Uuid& g, const DeviceIdentity& i, std::uint64_t n) const override {
    return client_.membership(g, i, n);
  }
  WrappedGroupKey keyPackage(const encoding::Uuid& g, const DeviceIdentity& i, std::uint64_t n) const override {
    return client_.keyPackage(g, i, n);
  }
  void push(ByteView wire) const override { client_.push(wire); }
  std::vector<PulledEvent> pull(const encoding::Uuid& g, const DeviceIdentity& i, std::uint64_t n,
                                std::uint8_t domains) const override {
    auto pulled = client_.pull(g, i, n, domains);
    gate_.update(kBoth, [] {});
    return pulled;
  }
  void acknowledge(const encoding::Uuid& g, const DeviceIdentity& i, const std::vector<encoding::Uuid>& events,
                   std::uint64_t n) const override {
    client_.acknowledge(g, i, events, n);
  }

 private:
  const RelayClient& client_;
  SyncConsentGate& gate_;
};

TEST_F(RelaySyncPassTest, AnUpdateDuringThePullEndsThePassWithNothingApplied) {
  clip("held", 0xE1);
  ASSERT_EQ(passA().submitted, 1);
  SyncConsentGate gate(kBoth);
  const UpdateDuringPull transport(client, gate);
  EXPECT_FAILURE(RelaySyncPass::run(id, replicaB, *b.vault, transport, kBoth, kNow, &gate, gate.lease()),
                 ReplicaStoreError::sharingDisabled);
  EXPECT_TRUE(clipsAtB().empty());
  EXPECT_EQ(queuedForB(), 1u);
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

// Events that can never be processed are acknowledged once and the pass goes
// on to push its own; none is counted.
TEST_F(RelaySyncPassTest, EventsThatCanNeverBeProcessedAreAcknowledgedAndPassed) {
  clip("good", 0xE0);
  ASSERT_EQ(passA().submitted, 1);
  const auto goodWire = relay.group(id).queues[b.identity.device()].front().element;
  ASSERT_EQ(passB().received, 1);
  struct Case {
    const char* name;
    std::function<std::string(json::Value)> spoil;
  };
  const std::vector<Case> cases = {
      {"flipped ciphertext byte",
       [](json::Value wire) {
         Bytes ciphertext = encoding::fromBase64(wire["ciphertext"].get<std::string>());
         ciphertext[0] ^= 1;
         wire["ciphertext"] = encoding::base64(ciphertext);
         return json::write(wire);
       }},
      {"fails the envelope's checks but names its event",
       [](json::Value wire) {
         wire["signature"] = encoding::base64(Bytes(3, 1));
         return json::write(wire);
       }},
  };
  unsigned n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    json::Value wire = json::parse(goodWire);
    const auto event = uuidOf(0x900 + n++);
    wire["event"] = event.text();
    replicaB.enqueue(bytesOf("mine"), SyncDomain::clipboard, id, true, kNow, uuidOf(0x800 + n));
    relay.deliver(id, b.identity.device(), {event, 2, c.spoil(wire)});
    server.clearLog();
    const auto result = passB();
    EXPECT_EQ(result.submitted, 1);
    EXPECT_EQ(result.received, 0);
    EXPECT_EQ(queuedForB(), 0u);
  }
  EXPECT_EQ(clipsAtB(), (std::vector<std::string>{"good"}));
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
    EXPECT_EQ(requestsOf("/rpc").size(), 3u);  // membership, package, pull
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

}  // namespace
}  // namespace quillix
