#include <gtest/gtest.h>

#include "kit/archive/activity_error.h"
#include "kit/cloud/rpc/cloud_learning_error.h"
#include "kit/cloud/rpc/cloud_learning_http_transport.h"
#include "platform/http/http_error.h"
#include "testing/cloud_learning_failures.h"
#include "testing/cloud_learning_fixture.h"
#include "testing/expect_failure.h"
#include "testing/not_http_server.h"

namespace quillix {
namespace {

using quillix::testing::cloudFailureBody;
using quillix::testing::expectHttp;
using quillix::testing::expectRemote;
using quillix::testing::Fault;

class CloudLearningTransportTest : public quillix::testing::CloudLearningFixture {
 protected:
  CloudLearningRequest request() const { return CloudLearningRequest::sign(group, self, 1, bytesOf("{}"), kNow); }
  Bytes send() const { return transport->send(request()); }
  void answerWith(Fault fault) { server.inject(service.rpcPattern(), std::move(fault)); }
};

TEST_F(CloudLearningTransportTest, PostsTheEnvelopeBelowTheEndpointPathWithOnlyAJsonContentType) {
  const std::string answer = textOf(send());
  EXPECT_EQ(json::parse(answer).at("operation"), 1);
  const auto log = server.log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].method, "POST");
  EXPECT_EQ(log[0].path, "/base/v1/learning/rpc");
  // Only the content type is ours; the rest is what curl always sends (no "Expect").
  const std::multimap<std::string, std::string> expected = {
      {"Content-Type", "application/json"},
      {"Accept", "*/*"},
      {"Host", "127.0.0.1:" + std::to_string(server.port())},
      {"Content-Length", std::to_string(log[0].body.size())}};
  EXPECT_EQ(log[0].headers, expected);
  const auto sent = CloudLearningRequest::fromJson(json::parse(log[0].body));
  EXPECT_EQ(textOf(sent.body()), "{}");
  EXPECT_TRUE(self.signingKey().publicKey().isValidSignature(sent.signature(), sent.canonical()));
}

TEST_F(CloudLearningTransportTest, AnEndpointWithoutAPathPostsToTheRootPath) {
  quillix::testing::FakeCloudLearning root{server, ""};
  root.setClock(kNow);
  root.seedGroup(group, {});
  root.seedDevice(group, self.device(), self.signingKey().publicKey().raw(), installation);
  const CloudLearningHTTPTransport bare(Url::parse(server.baseUrl()), false);
  EXPECT_NO_THROW(bare.send(request()));
  ASSERT_EQ(server.log().size(), 1u);
  EXPECT_EQ(server.log()[0].path, "/v1/learning/rpc");
  EXPECT_EQ(bare.endpoint(), Url::parse(server.baseUrl()));
}

TEST_F(CloudLearningTransportTest, AnswersAreCappedAtFourMebibytesDeclaredOrStreamed) {
  for (bool chunked : {false, true}) {
    SCOPED_TRACE(chunked ? "chunked" : "declared");
    answerWith(Fault{.bodyOfSize = kCloudLearningAnswerCap, .chunked = chunked});
    EXPECT_EQ(send(), Bytes(kCloudLearningAnswerCap, 'a'));
    answerWith(Fault{.bodyOfSize = kCloudLearningAnswerCap + 1, .chunked = chunked});
    EXPECT_FAILURE(send(), CloudLearningError::oversized);
    // The cap holds for refusals too: the body is read before the status counts.
    answerWith(Fault{.status = 404, .bodyOfSize = kCloudLearningAnswerCap + 1, .chunked = chunked});
    EXPECT_FAILURE(send(), CloudLearningError::oversized);
    answerWith(Fault{.status = 200, .bodyOfSize = 0, .chunked = chunked});
    EXPECT_TRUE(send().empty());
  }
}

TEST_F(CloudLearningTransportTest, ADeclaredLengthOverTheCapFailsBeforeTheBody) {
  answerWith(Fault{.body = "{}", .declaredLength = kCloudLearningAnswerCap + 1});
  EXPECT_FAILURE(send(), CloudLearningError::oversized);
}

TEST_F(CloudLearningTransportTest, ADeclaredLengthLongerThanTheBodyIsTheNetworkLayersFailure) {
  answerWith(Fault{.body = R"({"version":1})", .declaredLength = 100});
  EXPECT_FAILURE(send(), http::HttpError::brokenStream);
}

TEST_F(CloudLearningTransportTest, StatusesAndFailureBodies) {
  struct Case {
    int status;
    std::string body;
    std::optional<std::string> remote;  // otherwise http with the status
  };
  const Case cases[] = {
      {500, R"({"version":1,"error":""})", ""},
      {403, cloudFailureBody("bad_signature"), "bad_signature"},
      {409, R"({"error":"version_9","version":1,"detail":{"x":1}})", "version_9"},
      {400, cloudFailureBody(std::string(96, 'z')), std::string(96, 'z')},
      {503, cloudFailureBody("Bad-Code"), std::nullopt},
      {503, cloudFailureBody("bad-code"), std::nullopt},
      {503, cloudFailureBody(std::string(97, 'z')), std::nullopt},
      {503, R"({"version":2,"error":"busy"})", std::nullopt},
      {503, R"({"version":"1","error":"busy"})", std::nullopt},
      {503, R"({"error":"busy"})", std::nullopt},
      {503, R"({"version":1,"error":7})", std::nullopt},
      {503, "Service Unavailable", std::nullopt},
      {503, "", std::nullopt},
      {201, R"({"version":1,"operation":1,"result":{}})", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    SCOPED_TRACE(c.body.substr(0, 40));
    answerWith(Fault{.status = c.status, .body = c.body});
    if (c.remote) {
      expectRemote([&] { send(); }, *c.remote);
    } else {
      expectHttp([&] { send(); }, c.status);
    }
  }
  for (const std::string& body : {std::string(), cloudFailureBody("gone"), std::string("<html>")}) {
    answerWith(Fault{.status = 404, .body = body});
    EXPECT_FAILURE(send(), CloudLearningError::unsupported);
  }
}

TEST_F(CloudLearningTransportTest, ARedirectIsTheAnswerAndIsNeverFollowed) {
  const std::string elsewhere = server.baseUrl() + "/base/v1/learning/rpc";
  answerWith(Fault{.body = "moved", .redirectTo = elsewhere});
  expectHttp([&] { send(); }, 302);
  EXPECT_EQ(server.log().size(), 1u);
  server.clearLog();
  answerWith(Fault{.body = cloudFailureBody("moved_away"), .redirectTo = elsewhere});
  expectRemote([&] { send(); }, "moved_away");
  EXPECT_EQ(server.log().size(), 1u);
}

TEST_F(CloudLearningTransportTest, OkWithAFailureBodyIsStillTheAnswer) {
  answerWith(Fault{.body = cloudFailureBody("nope")});
  EXPECT_EQ(textOf(send()), cloudFailureBody("nope"));
}

TEST_F(CloudLearningTransportTest, AStallPastTheSilenceLimitFailsWithTheNetworkLayersError) {
  const CloudLearningHTTPTransport impatient(Url::parse(server.baseUrl() + "/base"), false, std::chrono::seconds(1));
  answerWith(Fault{.delay = std::chrono::seconds(60)});  // ended early when the server stops
  EXPECT_FAILURE(impatient.send(request()), http::HttpError::timedOut);
}

TEST_F(CloudLearningTransportTest, CancellationEndsTheExchangeWithTheLayersError) {
  http::CancellationToken token;
  token.cancel();
  EXPECT_FAILURE(transport->send(request(), &token), http::HttpError::cancelled);
}

TEST(CloudLearningTransportReplies, AReplyThatIsNotHttpIsInvalid) {
  quillix::testing::NotHttpServer server;
  const CloudLearningHTTPTransport transport(Url::parse(server.url()), true);
  const auto request = CloudLearningRequest::sign(quillix::testing::uuidOf(1), quillix::testing::fixedIdentity(1), 1,
                                                  bytesOf("{}"), 1);
  EXPECT_FAILURE(transport.send(request), CloudLearningError::invalid);
}

TEST(CloudLearningTransportEndpoint, TheGroupServersAddressRule) {
  struct Case {
    const char* endpoint;
    bool allowLoopbackHTTP;
    bool accepted;
  };
  const Case cases[] = {
      {"https://cloud.example:8443/base/", false, true},
      {"https://cloud.example", false, true},
      {"https://cloud.example/?", false, false},
      {"https://cloud.example/?a=1", false, false},
      {"https://cloud.example/#top", false, false},
      {"https://user@cloud.example", false, false},
      {"https://user:secret@cloud.example", false, false},
      {"https:///path", false, false},
      {"HTTPS://cloud.example", false, false},
      {"ftp://cloud.example", true, false},
      {"http://cloud.example", false, false},
      {"http://cloud.example", true, false},
      {"http://localhost", false, false},
      {"http://localhost", true, true},
      {"http://LOCALHOST:8080/x", true, true},
      {"http://127.0.0.1", true, true},
      {"http://[::1]:9", true, true},
      {"http://127.0.0.2", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.endpoint);
    const Url url = Url::parse(c.endpoint);
    if (c.accepted) {
      EXPECT_EQ(CloudLearningHTTPTransport(url, c.allowLoopbackHTTP).endpoint(), url);
    } else {
      EXPECT_FAILURE(CloudLearningHTTPTransport(url, c.allowLoopbackHTTP), ActivityError::invalidEndpoint);
    }
  }
}

}  // namespace
}  // namespace quillix
