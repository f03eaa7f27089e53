#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kit/identity/membership/membership_error.h"
#include "kit/identity/membership/verified_membership.h"
#include "kit/identity/pairing/device_pairing.h"
#include "kit/identity/pairing/group_setup.h"
#include "kit/identity/pairing/pairing_error.h"
#include "kit/relay/relay_client.h"
#include "kit/relay/relay_client_error.h"
#include "kit/relay/signed_relay_request.h"
#include "platform/json/json.h"
#include "platform/json/json_error.h"
#include "testing/expect_failure.h"
#include "testing/relay_fixture.h"
#include "testing/thrown_failure.h"

namespace quillix {
namespace {

using quillix::testing::FakeRelay;
using quillix::testing::kNoFailure;
using quillix::testing::ThrownFailure;

ThrownFailure failureOf(const std::function<void()>& run) {
  return quillix::testing::thrownFailure<RelayClientError, PairingError, MembershipError, json::JsonError>(run);
}

// A group founded by `self` and registered at the fake relay; `joiner`, of
// another owner, asks to join it.
class RelayPairing : public quillix::testing::RelayFixture {
 protected:
  GroupSetup founded = GroupSetup::create(self);
  encoding::Uuid id = founded.membership().anchor().group;
  DeviceIdentity joiner = quillix::testing::fixedIdentity(3, 2);

  void SetUp() override {
    RelayFixture::SetUp();
    client.registerGroup(founded.membership());
    server.clearLog();
  }

  static PairRequest requestOf(unsigned device, std::uint64_t issuedAt) {
    return PairRequest::create(quillix::testing::fixedIdentity(device, 4), issuedAt);
  }
  PairingChallenge challengeFor(const PairRequest& request) const {
    return DevicePairing::beginApproval(request, founded, self, DevicePermissions::all, kNow).challenge();
  }
  // The signed request of the one logged call to the relay's "rpc" path.
  SignedRelayRequest onlySigned() const {
    const auto log = server.log();
    EXPECT_EQ(log.size(), 1u);
    return SignedRelayRequest::fromJson(json::parse(log.back().body));
  }
};

TEST_F(RelayPairing, AJoinRequestReachesTheOwnerRole) {
  const PairRequest request = PairRequest::create(joiner, kNow);
  client.submitPair(request, id, joiner, kNow);
  const SignedRelayRequest submitted = onlySigned();
  EXPECT_EQ(submitted.operation, RelayOperation::submitPair);
  EXPECT_EQ(submitted.sender, joiner.device());
  EXPECT_EQ(PairRequest::fromJson(json::parse(submitted.body)).encoded(), request.encoded());

  server.clearLog();
  const auto pending = client.pendingPairs(id, self, kNow);
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending.front().encoded(), request.encoded());
  // The owner role speaks, under the owner key and never the device key.
  const SignedRelayRequest listing = onlySigned();
  EXPECT_EQ(listing.operation, RelayOperation::pendingPairs);
  EXPECT_EQ(listing.sender, self.ownerID());
  EXPECT_TRUE(listing.body.empty());
  EXPECT_TRUE(self.ownerSigningKey().publicKey().isValidSignature(listing.signature, listing.canonical()));
  EXPECT_FALSE(self.signingKey().publicKey().isValidSignature(listing.signature, listing.canonical()));
  EXPECT_TRUE(relay.refusals().empty());
}

TEST_F(RelayPairing, AMalformedJoinRequestIsNeverSent) {
  PairRequest request = PairRequest::create(joiner, kNow);
  request.challenge.pop_back();
  EXPECT_FAILURE(client.submitPair(request, id, joiner, kNow), PairingError::malformed);
  EXPECT_TRUE(server.log().empty());
}

// A joiner is no member: its requests verify under the key its join request carries.
TEST_F(RelayPairing, TheRelayTakesAJoinerOnlyUnderItsRequestsKey) {
  PairRequest foreign = PairRequest::create(quillix::testing::fixedIdentity(5, 3), kNow);
  EXPECT_FAILURE(client.submitPair(foreign, id, joiner, kNow), RelayClientError::httpStatus);
  EXPECT_FAILURE(client.pairChallenge(id, foreign.session, joiner, kNow), RelayClientError::httpStatus);
  EXPECT_EQ(relay.refusals(), (std::vector<std::string>{"sender", "sender"}));
  EXPECT_TRUE(relay.pairRequests(id).empty());
}

TEST_F(RelayPairing, PendingRequestsAreCheckedBeforeAnyIsReturned) {
  auto valid = [](std::size_t count) {
    std::vector<PairRequest> requests;
    for (unsigned n = 0; n < count; ++n) requests.push_back(requestOf(10 + n, kNow));
    return requests;
  };
  auto withAt = [&](std::size_t at, PairRequest odd) {
    auto requests = valid(3);
    requests.insert(requests.begin() + static_cast<std::ptrdiff_t>(at), std::move(odd));
    return requests;
  };
  PairRequest shortSignature = requestOf(30, kNow);
  shortSignature.signature.pop_back();
  PairRequest otherKey = requestOf(31, kNow);
  otherKey.signature = requestOf(32, kNow).signature;
  PairRequest wrongPermissions = requestOf(33, kNow);
  wrongPermissions.member.permissions = DevicePermissions::learning;
  auto nineStartingBadlySigned = valid(9);
  nineStartingBadlySigned.front().signature.pop_back();

  struct Case {
    const char* name;
    std::vector<PairRequest> served;
    ThrownFailure expected;
  };
  const std::vector<Case> cases = {
      {"none", {}, kNoFailure},
      {"eight", valid(8), kNoFailure},
      {"nine, counted before any is checked", nineStartingBadlySigned,
       ThrownFailure::of(RelayClientError::invalidResponse)},
      {"issued 300 s ahead", withAt(1, requestOf(40, kNow + 300)), kNoFailure},
      {"issued 301 s ahead", withAt(1, requestOf(40, kNow + 301)), ThrownFailure::of(PairingError::expired)},
      {"expiring now", withAt(2, requestOf(41, kNow - 600)), ThrownFailure::of(PairingError::expired)},
      {"a 63-byte signature", withAt(3, shortSignature), ThrownFailure::of(PairingError::invalidSignature)},
      {"another key's signature", withAt(0, otherKey), ThrownFailure::of(PairingError::invalidSignature)},
      {"not every permission", withAt(1, wrongPermissions), ThrownFailure::of(PairingError::malformed)},
  };
  for (const auto& c : cases) {
    relay.setPairingHostility({.pending = c.served});
    std::vector<PairRequest> answered;
    EXPECT_EQ(failureOf([&] { answered = client.pendingPairs(id, self, kNow); }), c.expected) << c.name;
    if (c.expected != kNoFailure) continue;
    ASSERT_EQ(answered.size(), c.served.size()) << c.name;
    for (std::size_t i = 0; i < answered.size(); ++i) {
      EXPECT_EQ(answered[i].session, c.served[i].session) << c.name << " keeps the relay's order";
    }
  }
}

TEST_F(RelayPairing, APublishedChallengeReachesItsJoinerWhole) {
  const PairRequest request = PairRequest::create(joiner, kNow);
  client.submitPair(request, id, joiner, kNow);
  // None yet: the relay's 404 passes on.
  try {
    client.pairChallenge(id, request.session, joiner, kNow);
    ADD_FAILURE() << "a challenge before any was published";
  } catch (const RelayClientFailure& failure) {
    EXPECT_EQ(failure.status(), 404);
  }

  const PairingChallenge challenge = challengeFor(request);
  server.clearLog();
  // The client's own path names the seeded group; the challenge names its own.
  client.publishChallenge(challenge, request.session);
  const auto published = server.log().back();
  EXPECT_EQ(published.path, "/base/v1/groups/" + id.text() + "/pair-challenge");
  const json::Value body = json::parse(published.body);
  EXPECT_EQ(body.at("session"), request.session.text());
  EXPECT_EQ(body.at("challenge").at("template").at("membership"),
            challenge.packageTemplate().membership.toJson());

  server.clearLog();
  const PairingChallenge fetched = client.pairChallenge(id, request.session, joiner, kNow);
  EXPECT_EQ(fetched.encoded(), challenge.encoded());
  const SignedRelayRequest asked = onlySigned();
  EXPECT_EQ(asked.operation, RelayOperation::pairChallenge);
  EXPECT_EQ(asked.sender, joiner.device());
  EXPECT_EQ(json::parse(asked.body), (json::Value{{"session", request.session.text()}}));
  fetched.validate(request, joiner, kNow);
}

TEST_F(RelayPairing, AnAdmissionsChallengeIsServedToItsJoiner) {
  const PairRequest request = PairRequest::create(joiner, kNow);
  client.submitPair(request, id, joiner, kNow);
  const auto approval = DevicePairing::beginApproval(request, founded, self, DevicePermissions::all, kNow);
  const auto finished = DevicePairing::finishApproval(approval, self, approval.confirmationCode(), kNow);
  client.publishAdmission(
      {request.session, approval.challenge(), finished.group.membership().statement(), {finished.package}});
  // The admission carries the template without its statement; the relay serves it whole.
  const PairingChallenge fetched = client.pairChallenge(id, request.session, joiner, kNow);
  EXPECT_EQ(fetched.encoded(), approval.challenge().encoded());
  EXPECT_EQ(DevicePairing::authenticationCode(fetched, request, joiner, kNow), approval.confirmationCode());
}

TEST_F(RelayPairing, AChallengeMustComeUnsealedAndUnsigned) {
  const PairRequest request = PairRequest::create(joiner, kNow);
  client.submitPair(request, id, joiner, kNow);
  client.publishChallenge(challengeFor(request), request.session);
  struct Case {
    const char* name;
    FakeRelay::PairingHostility hostility;
  };
  const std::vector<Case> cases = {
      {"a sealed key", {.sealedChallenge = true}},
      {"a signed statement", {.signedChallenge = true}},
  };
  for (const auto& c : cases) {
    relay.setPairingHostility(c.hostility);
    EXPECT_EQ(failureOf([&] { client.pairChallenge(id, request.session, joiner, kNow); }),
              ThrownFailure::of(PairingError::malformed))
        << c.name;
  }
}

}  // namespace
}  // namespace quillix
