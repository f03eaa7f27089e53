#include <gtest/gtest.h>

#include <functional>

#include "kit/learningsync/recency_operation.h"
#include "kit/learningsync/recent_learning_sync_error.h"
#include "kit/learningsync/signed_recency_request.h"
#include "kit/relay/relay_client_error.h"
#include "platform/http/http_error.h"
#include "platform/json/json_error.h"
#include "testing/expect_failure.h"
#include "testing/not_http_server.h"
#include "testing/recency_service_fixture.h"

namespace quillix {
namespace {

using Error = RecentLearningSyncError;
using Hostility = testing::FakeRecencyService::Hostility;
using testing::Fault;

const std::vector<std::string> kRoles = {"desktop", "ime"};

// Moves the test clock's uptime by `step` seconds while the answer travels.
class SlowTransport final : public RecentLearningTransport {
 public:
  SlowTransport(std::shared_ptr<const RecentLearningTransport> inner, testing::ManualClock& clock, double step)
      : inner_(std::move(inner)), clock_(clock), step_(step) {}
  Bytes send(const SignedRecencyRequest& request, const http::CancellationToken* cancellation) const override {
    Bytes answer = inner_->send(request, cancellation);
    clock_.setUptime(clock_.uptime() + step_);
    return answer;
  }

 private:
  std::shared_ptr<const RecentLearningTransport> inner_;
  testing::ManualClock& clock_;
  double step_;
};

void expectHttpStatus(const std::function<void()>& run, std::int64_t status) {
  try {
    run();
    ADD_FAILURE() << "no failure";
  } catch (const RecentLearningSyncStatusFailure& failure) {
    EXPECT_EQ(failure.status(), status);
  }
}

class RecentLearningClientTest : public testing::RecencyServiceFixture {
 protected:
  TimedRecentLearningStatus hello(const std::optional<std::string>& knownEvent = std::nullopt) {
    return client.hello(setup, a, kRoles, kNow, knownEvent);
  }
  json::Value sentBody(std::size_t index = 0) const {
    const auto log = server.log();
    return json::parse(SignedRecencyRequest::fromJson(json::parse(log.at(index).body)).body);
  }
};

TEST_F(RecentLearningClientTest, PostsTheSignedRequestWithOnlyTheJsonHeader) {
  const auto lowerGroup = encoding::Uuid::parse("0000abcd-0000-4000-8000-0000000000ef");
  const GroupSetup fixed = testing::fixedGroupSetup(lowerGroup, a, {}, crypto::SymmetricKey::random(256));
  registerSetup(fixed);
  const TimedRecentLearningStatus answer = client.hello(fixed, a, kRoles, kNow);
  EXPECT_TRUE(answer.status.ready);
  EXPECT_EQ(answer.status.serverTime, kNow);

  const auto log = server.log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].method, "POST");
  EXPECT_EQ(log[0].path, "/base/v1/groups/0000ABCD-0000-4000-8000-0000000000EF/recency");
  const std::multimap<std::string, std::string> expected = {
      {"Content-Type", "application/json"},
      {"Host", "127.0.0.1:" + std::to_string(server.port())},
      {"Content-Length", std::to_string(log[0].body.size())}};
  EXPECT_EQ(log[0].headers, expected);
  const SignedRecencyRequest sent = SignedRecencyRequest::fromJson(json::parse(log[0].body));
  EXPECT_EQ(sent.operation, RecencyOperation::hello);
  EXPECT_EQ(sent.sender, a.device());
  EXPECT_EQ(sent.issuedAt, kNow);
  EXPECT_TRUE(a.signingKey().publicKey().isValidSignature(sent.signature, sent.canonical()));
  EXPECT_EQ(textOf(sent.body), R"({"epoch":1,"membershipRevision":1,"roles":["desktop","ime"]})");
}

TEST_F(RecentLearningClientTest, AnswersAreCappedWhetherDeclaredOrStreamed) {
  for (bool chunked : {false, true}) {
    server.inject(service.pattern(), Fault{.chunked = chunked});
    service.setAnswerSize(kRecencyAnswerLimit);
    EXPECT_TRUE(hello().status.ready) << chunked;
    service.setAnswerSize(kRecencyAnswerLimit + 1);
    EXPECT_FAILURE(hello(), Error::oversized);
  }
  service.setAnswerSize(std::nullopt);
  server.inject(service.pattern(), Fault{.declaredLength = kRecencyAnswerLimit + 1});
  EXPECT_FAILURE(hello(), Error::oversized);
}

TEST_F(RecentLearningClientTest, StatusesAndBodiesThatAreNoAnswer) {
  server.inject(service.pattern(), Fault{.status = 404});
  EXPECT_FAILURE(hello(), Error::unsupported);
  for (int status : {500, 302, 201}) {
    server.inject(service.pattern(), Fault{.status = status, .redirectTo = server.baseUrl() + "/base/elsewhere"});
    expectHttpStatus([&] { hello(); }, status);
  }
  server.inject(service.pattern(), Fault{.body = "not json"});
  EXPECT_FAILURE(hello(), json::JsonError::malformed);
  server.inject(service.pattern(), Fault{.body = R"({"version":1})"});
  EXPECT_FAILURE(hello(), json::JsonError::missingKey);
  server.clearFault(service.pattern());
  // The service's own refusal of a request it cannot place in time.
  expectHttpStatus([&] { client.hello(setup, a, kRoles, kNow + 301); }, 403);
  EXPECT_EQ(service.refusals(), std::vector<std::string>{"clock"});
}

TEST_F(RecentLearningClientTest, NetworkFailuresAreTheLayersOwn) {
  server.inject(service.pattern(), Fault{.delay = std::chrono::milliseconds(20'000)});
  const RecentLearningClient impatient(
      std::make_shared<RecentLearningHTTPTransport>(Url::parse(server.baseUrl() + "/base"), false,
                                                    std::chrono::seconds(1)),
      clock);
  EXPECT_FAILURE(impatient.hello(setup, a, kRoles, kNow), http::HttpError::timedOut);
  server.clearFault(service.pattern());

  http::CancellationToken cancelled;
  cancelled.cancel();
  EXPECT_FAILURE(client.hello(setup, a, kRoles, kNow, std::nullopt, &cancelled), http::HttpError::cancelled);

  testing::NotHttpServer notHttp;
  const RecentLearningClient confused(
      std::make_shared<RecentLearningHTTPTransport>(Url::parse(notHttp.url()), true), clock);
  EXPECT_FAILURE(confused.hello(setup, a, kRoles, kNow), Error::invalidWire);
}

TEST_F(RecentLearningClientTest, TheEndpointRuleIsTheRelays) {
  for (const char* endpoint : {"http://127.0.0.1:1/base", "https://user@127.0.0.1/", "https://h/?q", "ftp://h"}) {
    EXPECT_FAILURE(RecentLearningHTTPTransport(Url::parse(endpoint), false), RelayClientError::invalidEndpoint);
  }
  EXPECT_NO_THROW(RecentLearningHTTPTransport(Url::parse("http://localhost:1"), true));
  EXPECT_EQ(RecentLearningHTTPTransport(Url::parse("https://h.example/base/"), false).endpoint().text(),
            "https://h.example/base/");
}

TEST_F(RecentLearningClientTest, TheExchangeMayTakeTenSecondsOfUptime) {
  struct Case {
    double step;
    bool passes;
  };
  for (const Case c : {Case{10.0, true}, Case{10.5, false}, Case{-0.5, false}, Case{0, true}}) {
    const RecentLearningClient timed(std::make_shared<SlowTransport>(transport, clock, c.step), clock);
    if (c.passes) {
      const auto answer = timed.hello(setup, a, kRoles, kNow);
      EXPECT_EQ(answer.responseUptime, clock.uptime()) << c.step;
    } else {
      EXPECT_FAILURE(timed.hello(setup, a, kRoles, kNow), Error::invalidTime);
    }
  }
  EXPECT_EQ(server.log().size(), 4u);
}

TEST_F(RecentLearningClientTest, HelloArgumentsAreCheckedBeforeAnythingIsSent) {
  const std::vector<std::vector<std::string>> refused = {
      {"desktop"}, {"ime", "ime"}, {"app", "keyboard", "desktop", "ime", "app"}, {}, {"ime", "watch"}, {"IME"}};
  for (const auto& roles : refused) EXPECT_FAILURE(client.hello(setup, a, roles, kNow), Error::invalidWire);
  EXPECT_FAILURE(hello("not an event"), Error::invalidWire);
  EXPECT_TRUE(server.log().empty());

  for (const auto& roles : std::vector<std::vector<std::string>>{{"keyboard"}, {"app", "keyboard", "desktop", "ime"}}) {
    EXPECT_NO_THROW(client.hello(setup, a, roles, kNow));
  }
  hello("");
  hello();
  hello(testing::lowerCased(encoding::Uuid::random().text()));
  const auto log = server.log();
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(sentBody(2)["knownEvent"], "");
  EXPECT_FALSE(sentBody(3).contains("knownEvent"));
  EXPECT_TRUE(sentBody(4)["knownEvent"].is_string());
}

TEST_F(RecentLearningClientTest, HelloAnswersTheOwnSnapshotUnlessKnownToAConditionalService) {
  EXPECT_FALSE(hello().status.envelope);
  const RecentLearningEnvelope own = sealed(a);
  client.push(own, "", setup, a, kNow);
  const auto plain = hello(own.event.text());
  ASSERT_TRUE(plain.status.envelope);
  EXPECT_EQ(*plain.status.envelope, own);
  EXPECT_FALSE(plain.status.conditionalSnapshots);

  service.setConditional(true);
  const auto conditional = hello(own.event.text());
  EXPECT_FALSE(conditional.status.envelope);
  EXPECT_EQ(conditional.status.publishedEvent, own.event.text());
  EXPECT_EQ(conditional.status.conditionalSnapshots, true);
  EXPECT_TRUE(hello("").status.envelope);
}

TEST_F(RecentLearningClientTest, PushPublishesTheOwnEnvelope) {
  const RecentLearningEnvelope own = sealed(a);
  const auto pushed = client.push(own, "", setup, a, kNow);
  EXPECT_EQ(pushed.status.event, own.event);
  EXPECT_EQ(pushed.status.publishedEvent, own.event.text());
  EXPECT_EQ(service.envelopeOf(group(), a.device()), own);
  const json::Value body = sentBody();
  EXPECT_EQ(body["expectedEvent"], "");
  EXPECT_EQ(RecentLearningEnvelope::fromJson(body["envelope"]), own);

  // Strict: the service replaces only the event the device expects it to hold.
  service.setStrictPush(true);
  const RecentLearningEnvelope newer = sealed(a, 4);
  expectHttpStatus([&] { client.push(newer, "", setup, a, kNow); }, 409);
  EXPECT_EQ(client.push(newer, own.event.text(), setup, a, kNow).status.event, newer.event);
}

TEST_F(RecentLearningClientTest, PushRefusals) {
  const GroupSetup otherGroup = GroupSetup::create(a);
  const RecentLearningEnvelope foreign = RecentLearningEnvelope::seal(
      testing::smallRecencyArchive(policy.referenceDay()), otherGroup, a, kNow, policy);
  EXPECT_FAILURE(client.push(foreign, "", setup, a, kNow), Error::wrongContext);
  EXPECT_FAILURE(client.push(sealed(b), "", setup, a, kNow), Error::wrongContext);
  EXPECT_FAILURE(client.push(sealed(a), "not an event", setup, a, kNow), Error::invalidWire);
  EXPECT_TRUE(server.log().empty());

  for (Hostility hostility : {Hostility::pushRefused, Hostility::pushWithoutEvent, Hostility::pushOtherEvent}) {
    service.setHostility(hostility);
    EXPECT_FAILURE(client.push(sealed(a), "", setup, a, kNow), Error::invalidWire);
  }
  // An envelope whose signature the service cannot verify is refused there.
  service.setHostility(Hostility::none);
  RecentLearningEnvelope spoiled = sealed(a);
  spoiled.sealed.back() ^= 0x01;
  expectHttpStatus([&] { client.push(spoiled, "", setup, a, kNow); }, 403);
}

TEST_F(RecentLearningClientTest, PullPagesThroughTheOtherDevices) {
  const RecentLearningEnvelope fromB = sealed(b);
  const RecentLearningEnvelope fromD = sealed(d);
  service.storeEnvelope(sealed(a));
  service.storeEnvelope(fromD);
  service.storeEnvelope(fromB);

  const auto first = client.pull("", setup, a, kNow);
  EXPECT_EQ(first.status.envelope, fromB);
  EXPECT_EQ(first.status.next, b.device().text());
  EXPECT_FALSE(sentBody(0).contains("knownSnapshots"));
  EXPECT_EQ(sentBody(0)["after"], "");
  const auto second = client.pull(*first.status.next, setup, a, kNow);
  EXPECT_EQ(second.status.envelope, fromD);
  const auto last = client.pull(*second.status.next, setup, a, kNow);
  EXPECT_FALSE(last.status.envelope);
  EXPECT_EQ(last.status.next, "");

  // A known snapshot is passed over.
  const auto skipping = client.pull("", setup, a, kNow, {{{b.device().text(), fromB.event.text()}}});
  EXPECT_EQ(skipping.status.envelope, fromD);
  EXPECT_EQ(sentBody(3)["knownSnapshots"], json::Value({{b.device().text(), fromB.event.text()}}));
}

TEST_F(RecentLearningClientTest, PullRefusals) {
  service.storeEnvelope(sealed(b));
  service.storeEnvelope(sealed(d));
  RecentLearningClient::KnownSnapshots many;
  for (unsigned i = 0; i < 65; ++i) many[testing::uuidOf(0x5000 + i).text()] = testing::uuidOf(0x6000 + i).text();
  const std::string upper = encoding::Uuid::random().text();
  const std::vector<RecentLearningClient::KnownSnapshots> refused = {
      many,
      {{testing::lowerCased(upper), upper}},
      {{upper, testing::lowerCased(upper)}},
      {{upper, "event"}},
  };
  for (const auto& known : refused) EXPECT_FAILURE(client.pull("", setup, a, kNow, known), Error::invalidWire);
  EXPECT_FAILURE(client.pull("after", setup, a, kNow), Error::invalidWire);
  EXPECT_TRUE(server.log().empty());
  many.erase(many.begin());
  EXPECT_NO_THROW(client.pull("", setup, a, kNow, many));

  struct Case {
    Hostility hostility;
    std::string after;
  };
  for (const Case& c : {Case{Hostility::pullRepeatsCursor, b.device().text()},
                        Case{Hostility::pullRestarts, d.device().text()}, Case{Hostility::pullWithoutNext, ""}}) {
    service.setHostility(c.hostility);
    EXPECT_FAILURE(client.pull(c.after, setup, a, kNow), Error::invalidWire);
  }
  service.storeEnvelope(sealed(a));
  service.setHostility(Hostility::pullOwnEnvelope);
  EXPECT_FAILURE(client.pull("", setup, a, kNow), Error::invalidWire);
}

TEST_F(RecentLearningClientTest, HostileAnswersAreRefused) {
  service.storeEnvelope(sealed(a));
  struct Case {
    Hostility hostility;
    Error error;
  };
  const Case cases[] = {
      {Hostility::otherGroup, Error::wrongContext},
      {Hostility::otherSender, Error::wrongContext},
      {Hostility::otherNonce, Error::wrongContext},
      {Hostility::otherEpoch, Error::wrongContext},
      {Hostility::otherRevision, Error::wrongContext},
      {Hostility::version2, Error::wrongContext},
      {Hostility::missing65, Error::wrongContext},
      {Hostility::missingRepeated, Error::wrongContext},
      {Hostility::readyDisagrees, Error::wrongContext},
      {Hostility::publishedEventNotUuid, Error::invalidWire},
      {Hostility::publishedEventLowerCase, Error::invalidWire},
      {Hostility::referenceDayOffByOne, Error::invalidTime},
      {Hostility::day89, Error::invalidTime},
      {Hostility::beyondLastDay, Error::invalidTime},
  };
  for (const Case& c : cases) {
    service.setHostility(c.hostility);
    EXPECT_FAILURE(hello(), c.error);
  }
  service.setHostility(Hostility::none);
  for (std::int64_t offset : {-299, 299}) {
    service.setAnswerClockOffset(offset);
    EXPECT_EQ(hello().status.serverTime, kNow + offset);
  }
  for (std::int64_t offset : {-300, 300}) {
    service.setAnswerClockOffset(offset);
    EXPECT_FAILURE(hello(), Error::invalidTime);
  }
}

TEST_F(RecentLearningClientTest, ServedEnvelopesAreStillOpenedByTheirOwnRules) {
  const GroupSetup otherGroup = GroupSetup::create(b);
  RecentLearningEnvelope foreign = RecentLearningEnvelope::seal(testing::smallRecencyArchive(policy.referenceDay()),
                                                                otherGroup, b, kNow, policy);
  foreign.group = group();  // held under this group by the service
  service.storeEnvelope(foreign);
  const auto pulledForeign = client.pull("", setup, a, kNow);
  EXPECT_FAILURE(pulledForeign.status.envelope->open(setup, kNow, policy), Error::wrongContext);

  const std::uint64_t weekAgo = kNow - 604'800;
  service.storeEnvelope(RecentLearningEnvelope::seal(testing::smallRecencyArchive(policy.referenceDay()), setup, b,
                                                     weekAgo, policy));
  const auto pulledExpired = client.pull("", setup, a, kNow);
  EXPECT_FAILURE(pulledExpired.status.envelope->open(setup, kNow, policy), Error::invalidTime);

  service.storeEnvelope(sealed(b));
  service.setHostility(Hostility::envelopeFlippedByte);
  const auto pulledFlipped = client.pull("", setup, a, kNow);
  EXPECT_FAILURE(pulledFlipped.status.envelope->open(setup, kNow, policy), Error::invalidWire);
}

TEST_F(RecentLearningClientTest, TheServiceRefusesRequestsItCannotTrust) {
  const SignedRecencyRequest once = SignedRecencyRequest::sign(group(), a, RecencyOperation::hello,
                                                               viewOf(R"({"epoch":2})"), kNow);
  transport->send(once, nullptr);
  expectHttpStatus([&] { transport->send(once, nullptr); }, 403);
  SignedRecencyRequest forged = SignedRecencyRequest::sign(group(), a, RecencyOperation::hello, {}, kNow);
  forged.body = bytesOf("{}");
  expectHttpStatus([&] { transport->send(forged, nullptr); }, 403);
  const DeviceIdentity stranger = testing::fixedIdentity(9);
  expectHttpStatus([&] { client.hello(setup, stranger, kRoles, kNow); }, 403);
  EXPECT_EQ(service.refusals(), (std::vector<std::string>{"replay", "signature", "sender"}));
}

}  // namespace
}  // namespace quillix
