#include "kit/archive/transport/activity_http_transport.h"
#include "kit/archive/transport/server_failure_code.h"

#include <gtest/gtest.h>

#include "platform/http/http_error.h"
#include "testing/activity_failure.h"
#include "testing/archive_server_fixture.h"
#include "testing/expect_failure.h"
#include "testing/gzip_inflate.h"
#include "testing/not_http_server.h"

namespace quillix {
namespace {

using testing::activityFailureOf;
using testing::Fault;
using testing::LoggedRequest;

std::optional<std::string> header(const LoggedRequest& request, const std::string& name) {
  const auto found = request.headers.find(name);
  if (found == request.headers.end()) return std::nullopt;
  return found->second;
}

class ActivityTransport : public testing::ArchiveServerFixture {
 protected:
  Bytes status(const ActivityHTTPTransport& through, const http::CancellationToken* token = nullptr) {
    return through.send(SignedActivityRequest::sign(group, self, ActivityOperation::status, bytesOf("{}"), kNow),
                        token);
  }
  // An ingest request of about 4.8 KB of JSON and what the server received of it.
  LoggedRequest ingest() {
    consentOnServer();
    const ActivityBatch batch = batchOf(4, 600);
    server.clearLog();
    client.ingest(batch, group, ActivityRequestSigner(self), kNow);
    return server.log().at(0);
  }
  // The status goes through `through`, by default the client's transport.
  void offer(std::optional<std::vector<std::string>> encodings, const ActivityHTTPTransport* through = nullptr) {
    archive.change(group, [&](testing::FakeArchiveServer::Group& held) { held.requestEncodings = encodings; });
    status(through != nullptr ? *through : *transport);
  }
};

TEST_F(ActivityTransport, PostsJsonBelowTheEndpointsPath) {
  for (const std::string& base : {server.baseUrl() + "/base", server.baseUrl() + "/base/"}) {
    server.clearLog();
    const ActivityHTTPTransport through(Url::parse(base), false);
    EXPECT_EQ(through.endpoint().text(), base);
    status(through);
    const LoggedRequest logged = server.log().at(0);
    EXPECT_EQ(logged.method, "POST");
    EXPECT_EQ(logged.path, "/base/v1/activity/rpc") << base;
    EXPECT_EQ(header(logged, "Content-Type"), "application/json");
    EXPECT_EQ(header(logged, "Accept"), "application/json");
    EXPECT_FALSE(header(logged, "Content-Encoding"));
    EXPECT_FALSE(header(logged, "Expect"));
  }
  EXPECT_EQ(activityFailureOf([&] { ActivityHTTPTransport(Url::parse("http://archive.example/"), false); }),
            "invalidEndpoint");
}

TEST_F(ActivityTransport, IngestIsCompressedWhileTheLastStatusOffersGzip) {
  const auto compressed = [&] {
    const LoggedRequest sent = ingest();
    if (header(sent, "Content-Encoding") != "gzip") return false;
    EXPECT_EQ(sent.body.substr(0, 3), "\x1f\x8b\x08");
    const auto json = testing::inflateGzip(viewOf(sent.body), 1 << 20);
    EXPECT_TRUE(json && json::parse(*json).contains("signature"));
    return true;
  };
  EXPECT_FALSE(compressed()) << "before any status";
  offer(std::vector<std::string>{"br", "gzip"});
  EXPECT_TRUE(compressed());
  offer(std::vector<std::string>{"GZIP"});
  EXPECT_FALSE(compressed());
  const ActivityHTTPTransport copy = *transport;
  offer(std::vector<std::string>{"gzip"}, &copy);
  EXPECT_TRUE(compressed()) << "copies share the negotiation";
  offer(std::nullopt);
  EXPECT_FALSE(compressed()) << "a status without the list switches it off";

  // Another operation's reply carrying the offer changes nothing.
  archive.rewriteReplies([](json::Value& envelope) {
    if (envelope["operation"] == 4) envelope["transport"] = {{"request_content_encodings", {"gzip"}}};
  });
  EXPECT_FALSE(compressed());
  EXPECT_FALSE(compressed());
}

TEST_F(ActivityTransport, OnlyIngestIsEverCompressed) {
  offer(std::vector<std::string>{"gzip"});
  server.clearLog();
  const Bytes large(8'192, '{');
  for (const auto operation : {ActivityOperation::status, ActivityOperation::deviceConsent,
                               ActivityOperation::groupPolicy, ActivityOperation::registerDelegate}) {
    activityFailureOf([&] { transport->send(SignedActivityRequest::sign(group, self, operation, large, kNow)); });
  }
  for (const LoggedRequest& sent : server.log()) EXPECT_FALSE(header(sent, "Content-Encoding")) << sent.body.size();
  EXPECT_EQ(server.log().size(), 4u);
}

TEST_F(ActivityTransport, RepliesAreCappedDeclaredOrStreamed) {
  constexpr std::size_t cap = ActivityHTTPTransport::maxReplyBytes;
  struct Case {
    const char* name;
    Fault fault;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"exactly the cap", Fault{.bodyOfSize = cap}, "none"},
      {"one more", Fault{.bodyOfSize = cap + 1}, "responseTooLarge"},
      {"the cap, streamed", Fault{.bodyOfSize = cap, .chunked = true}, "none"},
      {"one more, streamed", Fault{.bodyOfSize = cap + 1, .chunked = true}, "responseTooLarge"},
      // Reading any of the ten bytes would end in a broken stream instead.
      {"declared over the cap", Fault{.body = "0123456789", .declaredLength = cap + 1}, "responseTooLarge"},
  };
  for (const Case& c : cases) {
    server.inject(archive.rpcPattern(), c.fault);
    Bytes reply;
    EXPECT_EQ(activityFailureOf([&] { reply = status(*transport); }), c.expected) << c.name;
    if (c.expected == "none") {
      EXPECT_EQ(reply.size(), cap) << c.name;
    }
  }
}

TEST_F(ActivityTransport, FailingStatusesCarryTheServersCodeOnlyWhenWellFormed) {
  const std::string longest(kLongestServerFailureCode, 'a');
  struct Case {
    int status;
    std::string body;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {413, R"({"version":1,"error":"event_size"})", "remoteStatus(413,event_size)"},
      {413, R"({"error":"event_size","version":1,"detail":{"x":[1]}})", "remoteStatus(413,event_size)"},
      {413, R"({"version":1,"error":"Event_size"})", "httpStatus(413)"},
      {413, R"({"version":1,"error":"event-size"})", "httpStatus(413)"},
      {413, R"({"version":1,"error":"event size"})", "httpStatus(413)"},
      {413, R"({"version":1,"error":")" + longest + R"("})", "remoteStatus(413," + longest + ")"},
      {413, R"({"version":1,"error":")" + longest + R"(a"})", "httpStatus(413)"},
      {413, R"({"version":2,"error":"event_size"})", "httpStatus(413)"},
      {413, R"({"version":"1","error":"event_size"})", "httpStatus(413)"},
      {413, R"({"version":1})", "httpStatus(413)"},
      {413, R"({"version":1,"error":""})", "remoteStatus(413,)"},
      {500, "<html>busy</html>", "httpStatus(500)"},
      {201, R"({"version":1,"error":"created"})", "remoteStatus(201,created)"},
      {201, R"({"version":1,"operation":1,"result":{}})", "httpStatus(201)"},
      {204, "", "httpStatus(204)"},
  };
  for (const Case& c : cases) {
    server.inject(archive.rpcPattern(), Fault{.status = c.status, .body = c.body});
    EXPECT_EQ(activityFailureOf([&] { status(*transport); }), c.expected) << c.status << " " << c.body;
  }
}

TEST_F(ActivityTransport, RedirectsAreNotFollowed) {
  server.inject(archive.rpcPattern(), Fault{.body = "", .redirectTo = server.baseUrl() + "/base/v1/activity/rpc"});
  EXPECT_EQ(activityFailureOf([&] { status(*transport); }), "httpStatus(302)");
  EXPECT_EQ(server.log().size(), 1u);
}

TEST_F(ActivityTransport, ServersWeDoNotTrustNeverAnswer) {
  testing::LoopbackHttpsServer stranger{authority, authority.untrustedServer()};
  testing::LoopbackHttpsServer otherHost{authority, authority.otherHostServer()};
  for (auto* foreign : {&stranger, &otherHost}) {
    testing::FakeArchiveServer fake{*foreign};
    const ActivityHTTPTransport through(Url::parse(foreign->baseUrl()), false);
    EXPECT_FAILURE(status(through), http::HttpError::tls);
    EXPECT_TRUE(foreign->log().empty());
  }
}

TEST_F(ActivityTransport, ReplyThatIsNotHttp) {
  testing::NotHttpServer notHttp;
  const ActivityHTTPTransport through(Url::parse(notHttp.url()), true);
  EXPECT_EQ(activityFailureOf([&] { status(through); }), "invalidResponse");
}

TEST_F(ActivityTransport, SilenceLimitAndDelays) {
  server.inject(archive.rpcPattern(), Fault{.delay = std::chrono::milliseconds(50)});
  EXPECT_EQ(activityFailureOf([&] { status(*transport); }), "none");
  const ActivityHTTPTransport impatient(endpoint, false, std::chrono::seconds(1));
  server.inject(archive.rpcPattern(), Fault{.delay = std::chrono::seconds(60)});  // ended when the server stops
  EXPECT_FAILURE(status(impatient), http::HttpError::timedOut);
}

TEST_F(ActivityTransport, CancellationBeforeSendingAndWhileTheBodyStreams) {
  http::CancellationToken early;
  early.cancel();
  EXPECT_FAILURE(status(*transport, &early), http::HttpError::cancelled);
  EXPECT_TRUE(server.log().empty());

  http::CancellationToken token;
  archive.rewriteReplies([&](json::Value&) { token.cancel(); });
  server.inject(archive.rpcPattern(), Fault{.bodyOfSize = 1 << 20, .chunked = true});
  EXPECT_FAILURE(status(*transport, &token), http::HttpError::cancelled);
}

}  // namespace
}  // namespace quillix
