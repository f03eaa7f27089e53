#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/identity/membership/verified_membership.h"
#include "kit/identity/pairing/group_setup.h"
#include "kit/identity/pairing/pairing_error.h"
#include "kit/relay/relay_client.h"
#include "kit/relay/relay_client_error.h"
#include "kit/relay/signed_relay_request.h"
#include "platform/crypto/random.h"
#include "platform/crypto/sha256.h"
#include "platform/encoding/base64.h"
#include "platform/json/json.h"
#include "platform/json/json_error.h"
#include "testing/expect_failure.h"
#include "testing/relay_fixture.h"
#include "testing/thrown_failure.h"

namespace quillix {
namespace {

using quillix::testing::FakeRelay;
using quillix::testing::Fault;
using quillix::testing::kNoFailure;
using quillix::testing::ThrownFailure;

ThrownFailure failureOf(const std::function<void()>& run) {
  return quillix::testing::thrownFailure<RelayClientError, PairingError, json::JsonError>(run);
}

// `self` founded a group at the fake relay and offers tickets into it;
// `joiner`, of another owner, claims them.
class RelayTickets : public quillix::testing::RelayFixture {
 protected:
  GroupSetup founded = GroupSetup::create(self);
  encoding::Uuid id = founded.membership().anchor().group;
  DeviceInvitation invitation{client.endpoint(), founded.membership().anchor()};
  DeviceIdentity joiner = quillix::testing::fixedIdentity(3, 2);
  Bytes secret = crypto::randomBytes(32);
  encoding::Uuid ticketId = encoding::Uuid::random();
  std::uint64_t asked = kNow + 290;

  void SetUp() override {
    RelayFixture::SetUp();
    client.registerGroup(founded.membership());
    server.clearLog();
  }

  QuickPairTicket createTicket(const RelayClient& on, const DeviceInvitation& offered) const {
    return on.createTicket(offered, ticketId, crypto::sha256(secret), asked, self, kNow);
  }
  QuickPairTicket createTicket() const { return createTicket(client, invitation); }
  QuickPairQR qr() const { return {invitation, ticketId, secret, asked}; }
  static PairRequest requestOf(unsigned device, std::uint64_t issuedAt) {
    return PairRequest::create(quillix::testing::fixedIdentity(device, 4), issuedAt);
  }
  json::Value lastBody() const { return json::parse(server.log().back().body); }
};

TEST_F(RelayTickets, ATicketCarriesOnlyTheSecretsDigestAndComesBackWithItsCode) {
  const QuickPairTicket issued = createTicket();
  EXPECT_EQ(issued.ticket, ticketId);
  EXPECT_EQ(issued.expiresAt, asked);
  EXPECT_EQ(issued.code.size(), 6u);
  const auto signedRequest = SignedRelayRequest::fromJson(lastBody());
  EXPECT_EQ(signedRequest.operation, RelayOperation::createTicket);
  EXPECT_EQ(signedRequest.group, id);
  EXPECT_EQ(signedRequest.sender, self.device());
  const json::Value body = json::parse(signedRequest.body);
  EXPECT_EQ(body, (json::Value{{"ticket", ticketId.text()},
                               {"secretHash", encoding::base64(crypto::sha256(secret))},
                               {"invitation", invitation.toJson()},
                               {"expiresAt", asked}}));
  EXPECT_EQ(relay.ticket(ticketId)->secretHash, crypto::sha256(secret));
}

TEST_F(RelayTickets, OnlyTheAskedTicketWithSixAsciiDigitsAndALiveExpiryIsTaken) {
  struct Case {
    const char* name;
    FakeRelay::PairingHostility answer;
    ThrownFailure expected;
  };
  const auto refused = ThrownFailure::of(RelayClientError::invalidResponse);
  const std::vector<Case> cases = {
      {"a leading zero", {.code = "012345"}, kNoFailure},
      {"five digits", {.code = "12345"}, refused},
      {"seven digits", {.code = "1234567"}, refused},
      {"a letter", {.code = "12a456"}, refused},
      {"full-width digits", {.code = "１２３４５６"}, refused},
      {"expiring as asked", {.ticketExpiresAt = kNow + 290}, kNoFailure},
      {"expiring sooner", {.ticketExpiresAt = kNow + 1}, kNoFailure},
      {"expiring now", {.ticketExpiresAt = kNow}, refused},
      {"expiring past the asked time", {.ticketExpiresAt = kNow + 291}, refused},
      {"another ticket", {.otherTicket = true}, refused},
  };
  for (const auto& c : cases) {
    relay.setPairingHostility(c.answer);
    ticketId = encoding::Uuid::random();
    QuickPairTicket issued;
    EXPECT_EQ(failureOf([&] { issued = createTicket(); }), c.expected) << c.name;
    if (c.expected == kNoFailure) {
      EXPECT_EQ(issued.code, c.answer.code.value_or(issued.code)) << c.name;
      EXPECT_EQ(issued.expiresAt, c.answer.ticketExpiresAt.value_or(asked)) << c.name;
    }
  }
}

TEST_F(RelayTickets, ClaimsByCodeAndByQrReturnTheInvitationAndReachTheSponsor) {
  const QuickPairTicket issued = createTicket();
  const PairRequest byCode = PairRequest::create(joiner, kNow);
  server.clearLog();
  EXPECT_EQ(client.claimTicket(issued.code, byCode), invitation);
  EXPECT_EQ(server.log().back().path, "/base/v1/pairing/claim");
  EXPECT_EQ(lastBody(), (json::Value{{"code", issued.code}, {"request", byCode.toJson()}}));

  const PairRequest byQr = requestOf(20, kNow);
  EXPECT_EQ(client.claimTicket(qr(), byQr), invitation);
  // The QR's invitation and expiry stay on the joining device.
  EXPECT_EQ(lastBody(), (json::Value{
                            {"ticket", ticketId.text()}, {"secret", encoding::base64(secret)}, {"request", byQr.toJson()}}));

  server.clearLog();
  const auto claims = client.quickClaims(id, self, kNow);
  ASSERT_EQ(claims.size(), 2u);
  for (const auto& claim : claims) {
    EXPECT_EQ(claim.ticket, ticketId);
    EXPECT_EQ(claim.sponsor, self.device());
  }
  EXPECT_EQ(claims[0].request.session, byCode.session);
  EXPECT_EQ(claims[1].request.session, byQr.session);
  // Signed over an empty body: the digest item is SHA-256 of zero bytes.
  const auto listing = SignedRelayRequest::fromJson(lastBody());
  EXPECT_EQ(listing.operation, RelayOperation::quickClaims);
  EXPECT_EQ(listing.sender, self.device());
  EXPECT_TRUE(listing.body.empty());
  const Bytes canonical = listing.canonical();
  const Bytes emptyDigest = crypto::sha256({});
  EXPECT_NE(std::search(canonical.begin(), canonical.end(), emptyDigest.begin(), emptyDigest.end()), canonical.end());
}

TEST_F(RelayTickets, AWrongCodeOrSecretFindsNothingAndGuessingIsCut) {
  const QuickPairTicket issued = createTicket();
  const std::string wrong = issued.code == "000000" ? "000001" : "000000";
  const PairRequest request = PairRequest::create(joiner, kNow);
  QuickPairQR guessed = qr();
  guessed.secret[0] ^= 1;
  auto status = [](const std::function<void()>& run) {
    try {
      run();
    } catch (const RelayClientFailure& failure) {
      return failure.status();
    }
    return 200;
  };
  EXPECT_EQ(status([&] { client.claimTicket(guessed, request); }), 404);
  for (int tries = 0; tries < FakeRelay::kCodeTries; ++tries) {
    EXPECT_EQ(status([&] { client.claimTicket(wrong, request); }), 404);
  }
  EXPECT_EQ(status([&] { client.claimTicket(issued.code, request); }), 404) << "the right code after five wrong";
  EXPECT_TRUE(client.quickClaims(id, self, kNow).empty());
}

TEST_F(RelayTickets, ACancelledTicketTakesNoClaims) {
  const QuickPairTicket issued = createTicket();
  client.cancelTicket(ticketId, id, self, kNow);
  EXPECT_TRUE(relay.ticket(ticketId)->voided);
  EXPECT_FAILURE(client.claimTicket(issued.code, PairRequest::create(joiner, kNow)), RelayClientError::httpStatus);

  struct Case {
    const char* answer;
    ThrownFailure expected;
  };
  const std::vector<Case> cases = {
      {R"({"accepted":true})", kNoFailure},
      {R"({"accepted":true,"event":"5C1A1B0E-1E2D-4F3A-9B8C-7D6E5F4A3B2C"})", kNoFailure},
      {R"({"accepted":false})", ThrownFailure::of(RelayClientError::invalidResponse)},
      {R"({})", ThrownFailure::of(json::JsonError::missingKey)},
  };
  for (const auto& c : cases) {
    server.inject(relay.rpcPattern(), Fault{.body = c.answer});
    EXPECT_EQ(failureOf([&] { client.cancelTicket(ticketId, id, self, kNow); }), c.expected) << c.answer;
  }
}

TEST_F(RelayTickets, EveryClaimIsCheckedAndTooManyAreRefusedUnread) {
  auto claimOf = [&](PairRequest request, std::uint64_t expiresAt = kNow + 60) {
    return QuickPairClaim{ticketId, self.device(), expiresAt, std::move(request)};
  };
  auto valid = [&](std::size_t count) {
    std::vector<QuickPairClaim> claims;
    for (unsigned n = 0; n < count; ++n) claims.push_back(claimOf(requestOf(100 + n, kNow)));
    return claims;
  };
  auto withOdd = [&](QuickPairClaim odd) {
    auto claims = valid(2);
    claims.insert(claims.begin() + 1, std::move(odd));
    return claims;
  };
  PairRequest badlySigned = requestOf(50, kNow);
  badlySigned.signature[5] ^= 1;
  auto sixtyFiveStartingExpired = valid(65);
  sixtyFiveStartingExpired.front().expiresAt = kNow;

  struct Case {
    const char* name;
    std::vector<QuickPairClaim> served;
    ThrownFailure expected;
  };
  const std::vector<Case> cases = {
      {"none", {}, kNoFailure},
      {"64", valid(64), kNoFailure},
      {"65, counted before any is checked", sixtyFiveStartingExpired,
       ThrownFailure::of(RelayClientError::invalidResponse)},
      {"a request issued 300 s ahead", withOdd(claimOf(requestOf(51, kNow + 300))), kNoFailure},
      {"a request issued 301 s ahead", withOdd(claimOf(requestOf(51, kNow + 301))),
       ThrownFailure::of(PairingError::expired)},
      {"an expired request", withOdd(claimOf(requestOf(52, kNow - 600))), ThrownFailure::of(PairingError::expired)},
      {"a badly signed request", withOdd(claimOf(badlySigned)), ThrownFailure::of(PairingError::invalidSignature)},
      {"a claim expiring now", withOdd(claimOf(requestOf(53, kNow), kNow)), ThrownFailure::of(PairingError::expired)},
  };
  for (const auto& c : cases) {
    relay.setPairingHostility({.claims = c.served});
    std::vector<QuickPairClaim> answered;
    EXPECT_EQ(failureOf([&] { answered = client.quickClaims(id, self, kNow); }), c.expected) << c.name;
    if (c.expected == kNoFailure) {
      EXPECT_EQ(answered.size(), c.served.size()) << c.name;
    }
  }
}

TEST_F(RelayTickets, AClaimAnswerMustNameThisRelayAndFitItsCap) {
  const QuickPairTicket issued = createTicket();
  const std::string endpoint = client.endpoint().text();
  struct Case {
    const char* name;
    FakeRelay::PairingHostility answer;
    ThrownFailure expected;
  };
  const std::vector<Case> cases = {
      {"8,192 bytes", {.claimAnswerBytes = 8192}, kNoFailure},
      {"8,193 bytes", {.claimAnswerBytes = 8193}, ThrownFailure::of(RelayClientError::responseTooLarge)},
      {"a trailing slash", {.invitationEndpoint = endpoint + "/"}, ThrownFailure::of(RelayClientError::invalidResponse)},
      {"another relay", {.invitationEndpoint = "https://relay.test/base"},
       ThrownFailure::of(RelayClientError::invalidResponse)},
      {"a broken owner key", {.invitationAnchor = MembershipAnchor{id, self.ownerID(), Bytes(31, 1)}},
       ThrownFailure::of(PairingError::malformed)},
  };
  for (const auto& c : cases) {
    relay.setPairingHostility(c.answer);
    EXPECT_EQ(failureOf([&] { client.claimTicket(issued.code, requestOf(60, kNow)); }), c.expected) << c.name;
  }
}

TEST_F(RelayTickets, ALoopbackHttpInvitationPassesForAClientOfThatRelay) {
  quillix::testing::LoopbackHttpsServer plain{authority};
  FakeRelay plainRelay{plain};
  plainRelay.setClock(kNow);
  const RelayClient loopback{Url::parse(plain.baseUrl()), true};
  loopback.registerGroup(founded.membership());
  const DeviceInvitation offered{loopback.endpoint(), founded.membership().anchor()};
  const QuickPairTicket issued = createTicket(loopback, offered);
  EXPECT_EQ(loopback.claimTicket(issued.code, PairRequest::create(joiner, kNow)), offered);
}

}  // namespace
}  // namespace quillix
