#include "kit/clipboard/service/clipboard_live_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kit/clipboard/live/clipboard_live_batch.h"
#include "kit/clipboard/live/clipboard_live_error.h"
#include "kit/clipboard/live/clipboard_live_request.h"
#include "kit/clipboard/service/clipboard_live_http_error.h"
#include "kit/relay/relay_client_error.h"
#include "platform/http/http_error.h"
#include "platform/json/json_error.h"
#include "testing/clipboard_live_fixtures.h"
#include "testing/expect_failure.h"
#include "testing/loopback_https_server.h"
#include "testing/temporary_home.h"

namespace quillix {
namespace {

using testing::Fault;
using testing::liveNow;
using testing::Reply;
using testing::uuidOf;

const std::string statusPath = "/base/clipboard-live/v1/status";
const std::string batchPath = "/base/clipboard-live/v1/batch";
const std::string revokePath = "/base/clipboard-live/v1/revoke";

// A scripted clipboard service: the probe answers `statusBody`, the batch
// call takes the published clip and serves nothing unless `batchAnswer` is
// set, the revocation confirms its generation unless `revokeAnswer` is set.
class ClipboardLiveClientTest : public ::testing::Test {
 protected:
  ClipboardLiveClientTest() {
    server.route("GET", statusPath, [this](const auto&) { return Reply{200, statusBody}; });
    server.route("POST", batchPath, [this](const testing::LoggedRequest& r) {
      const auto request = ClipboardLiveRequest::fromJson(json::parse(r.body));
      const auto batch = ClipboardLiveBatch::fromJson(json::parse(request.body));
      if (batchAnswer) return Reply{200, json::write(batchAnswer(batch))};
      ClipboardLiveResponse response;
      if (batch.publish) response.accepted = batch.publish->event;
      response.head = response.next = batch.after;
      return Reply{200, json::write(response.toJson())};
    });
    server.route("POST", revokePath, [this](const testing::LoggedRequest& r) {
      const auto revocation = ClipboardLiveRevocation::fromJson(json::parse(r.body));
      json::Value reply{{"version", 1}, {"revoked", true}, {"generation", revocation.generation.text()}};
      if (revokeAnswer) revokeAnswer(reply);
      return Reply{200, json::write(reply)};
    });
  }

  ClipboardLiveSnapshot snapshot() const { return ClipboardLiveSnapshot(group.configuration()); }
  ClipboardLiveSnapshot publishing() const {
    ClipboardLiveSnapshot s = snapshot();
    s.pending.emplace_back(group.seal("published"));
    s.pending.emplace_back(group.seal("next", liveNow, std::nullopt, uuidOf(0xF)));
    return s;
  }
  ClipboardLiveRevocation revocation() const {
    return ClipboardLiveRevocation::sign(group.certificate(), group.sender.signingKey(), liveNow);
  }
  // The batch body the service received last.
  ClipboardLiveBatch sentBatch() const {
    const auto request = ClipboardLiveRequest::fromJson(json::parse(server.log().back().body));
    return ClipboardLiveBatch::fromJson(json::parse(request.body));
  }

  testing::TemporaryHome home;
  testing::TestCertificateAuthority authority{home.root()};
  testing::LoopbackHttpsServer server{authority, authority.loopbackServer()};
  testing::LiveClipboardGroup group;
  ClipboardLiveClient client{Url::parse(server.baseUrl() + "/base/"), false, std::chrono::seconds(1)};
  std::string statusBody = R"({"version":1,"supported":true})";
  std::function<json::Value(const ClipboardLiveBatch&)> batchAnswer;
  std::function<void(json::Value&)> revokeAnswer;
};

void expectStatus(const std::function<void()>& call, std::int64_t status, const std::string& code) {
  try {
    call();
    ADD_FAILURE() << "no refusal";
  } catch (const ClipboardLiveHTTPFailure& failure) {
    EXPECT_EQ(failure.status(), status);
    EXPECT_EQ(failure.code(), code);
  }
}

TEST(ClipboardLiveClientEndpoint, TheGroupServicesRuleDecides) {
  EXPECT_FAILURE(ClipboardLiveClient(Url::parse("http://example.org"), true), RelayClientError::invalidEndpoint);
  EXPECT_FAILURE(ClipboardLiveClient(Url::parse("http://127.0.0.1:9"), false), RelayClientError::invalidEndpoint);
  EXPECT_FAILURE(ClipboardLiveClient(Url::parse("https://s.example/?q"), false), RelayClientError::invalidEndpoint);
  EXPECT_EQ(ClipboardLiveClient(Url::parse("http://127.0.0.1:9/x"), true).endpoint().text(), "http://127.0.0.1:9/x");
}

TEST_F(ClipboardLiveClientTest, CallsGoBelowTheEndpointWithOnlyOurJsonHeaders) {
  const auto withdrawn = revocation();
  EXPECT_TRUE(client.supported());
  client.batch(snapshot(), liveNow);
  client.revoke(withdrawn);
  const auto log = server.log();
  ASSERT_EQ(log.size(), 3u);
  const std::string host = "127.0.0.1:" + std::to_string(server.port());
  EXPECT_EQ(log[0].method, "GET");
  EXPECT_EQ(log[0].path, statusPath);
  EXPECT_EQ(log[0].headers, (std::multimap<std::string, std::string>{{"Accept", "application/json"}, {"Host", host}}));
  for (std::size_t i : {1u, 2u}) {
    EXPECT_EQ(log[i].method, "POST");
    EXPECT_EQ(log[i].headers, (std::multimap<std::string, std::string>{
                                  {"Accept", "application/json"},
                                  {"Content-Type", "application/json"},
                                  {"Content-Length", std::to_string(log[i].body.size())},
                                  {"Host", host}}));
  }
  EXPECT_EQ(log[1].path, batchPath);
  EXPECT_EQ(log[2].path, revokePath);
  EXPECT_EQ(ClipboardLiveRevocation::fromJson(json::parse(log[2].body)), withdrawn);
}

TEST_F(ClipboardLiveClientTest, TheProbeIsTrueOnlyForVersionOneSupported) {
  struct Case {
    std::string body;
    bool supported;
  };
  for (const Case& c : std::vector<Case>{{R"({"version":1,"supported":true})", true},
                                         {R"({"version":1,"supported":false})", false},
                                         {R"({"version":2,"supported":true})", false}}) {
    statusBody = c.body;
    EXPECT_EQ(client.supported(), c.supported) << c.body;
  }
  statusBody = R"({"version":1})";
  EXPECT_FAILURE(client.supported(), json::JsonError::missingKey);
}

TEST_F(ClipboardLiveClientTest, NotFoundIsUnavailableWithoutReadingTheBody) {
  server.inject(statusPath, Fault{.status = 404, .bodyOfSize = 8'000'000});
  EXPECT_FAILURE(client.supported(), ClipboardLiveError::unavailable);
  server.inject(batchPath, Fault{.status = 404, .bodyOfSize = 8'000'000, .chunked = true});
  EXPECT_FAILURE(client.batch(snapshot(), liveNow), ClipboardLiveError::unavailable);
}

TEST_F(ClipboardLiveClientTest, AnswersAreCappedDeclaredOrStreamed) {
  struct Case {
    std::string name;
    std::string pattern;
    std::function<void()> call;
    std::size_t cap;
  };
  const std::vector<Case> cases{
      {"the batch answer", batchPath, [&] { client.batch(snapshot(), liveNow); }, 8'388'608},
      {"the probe", statusPath, [&] { client.supported(); }, 4'096},
      {"the revocation", revokePath, [&] { client.revoke(revocation()); }, 4'096},
      {"a refusal", batchPath, [&] { client.batch(snapshot(), liveNow); }, 4'096},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<int> status = c.name == "a refusal" ? std::optional(409) : std::nullopt;
    server.inject(c.pattern, Fault{.status = status, .body = "{}", .declaredLength = c.cap + 1});
    EXPECT_FAILURE(c.call(), ClipboardLiveError::quota);
    server.inject(c.pattern, Fault{.status = status, .bodyOfSize = c.cap + 1, .chunked = true});
    EXPECT_FAILURE(c.call(), ClipboardLiveError::quota);
    // Exactly the cap is read whole, and only then found to be no answer.
    server.inject(c.pattern, Fault{.status = status, .bodyOfSize = c.cap, .chunked = true});
    if (status) {
      expectStatus(c.call, *status, "request_failed");
    } else {
      EXPECT_FAILURE(c.call(), json::JsonError::malformed);
    }
    server.clearFault(c.pattern);
  }
}

TEST_F(ClipboardLiveClientTest, RefusalsCarryTheStatusAndTheServicesCode) {
  struct Case {
    int status;
    std::string body;
    std::string code;
  };
  const std::vector<Case> cases{
      {409, R"({"error":"live_grant_conflict"})", "live_grant_conflict"},
      {410, R"({"error":"device_removed","detail":1})", "device_removed"},
      {500, R"({"error":"has space"})", "request_failed"},
      {500, R"({"error":"caf\u00e9"})", "request_failed"},
      {500, "not json", "request_failed"},
      {500, R"(["error"])", "request_failed"},
      {500, R"({"error":7})", "request_failed"},
      {500, R"({"other":"x"})", "request_failed"},
      {500, "", "request_failed"},
      {500, R"({"error":""})", ""},
      {500, R"({"error":")" + std::string(80, 'E') + R"("})", std::string(80, 'E')},
      {500, R"({"error":")" + std::string(81, 'E') + R"("})", "request_failed"},
      {201, R"({"version":1,"head":0,"next":0,"items":[]})", "request_failed"},
      {403, R"({"error":"Live_Grant_9"})", "Live_Grant_9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    server.inject(batchPath, Fault{.status = c.status, .body = c.body});
    expectStatus([&] { client.batch(snapshot(), liveNow); }, c.status, c.code);
  }
}

TEST_F(ClipboardLiveClientTest, ARedirectIsARefusalAndIsNotFollowed) {
  server.inject(statusPath, Fault{.redirectTo = server.baseUrl() + statusPath});
  expectStatus([&] { client.supported(); }, 302, "request_failed");
  EXPECT_EQ(server.log().size(), 1u);
}

TEST_F(ClipboardLiveClientTest, TheBatchPublishesTheFirstPendingClipSignedByTheDelegate) {
  const auto state = publishing();
  client.batch(state, liveNow);
  const auto request = ClipboardLiveRequest::fromJson(json::parse(server.log().back().body));
  EXPECT_EQ(request.certificate, group.certificate());
  EXPECT_TRUE(group.delegate.publicKey().isValidSignature(request.signature, request.canonical()));
  EXPECT_EQ(request.issuedAt, liveNow);
  const auto batch = sentBatch();
  EXPECT_EQ(batch.after, 0u);
  EXPECT_EQ(batch.limit, 32);
  EXPECT_EQ(batch.publish, state.pending[0].envelope());

  // Nothing pending: "publish" is null; a cursor is asked after.
  ClipboardLiveSnapshot idle = snapshot();
  idle.cursor = 77;
  client.batch(idle, liveNow);
  const auto body = json::parse(ClipboardLiveRequest::fromJson(json::parse(server.log().back().body)).body);
  EXPECT_TRUE(body.at("publish").is_null());
  EXPECT_EQ(body.at("after"), 77);
}

TEST_F(ClipboardLiveClientTest, TheAnswerMustMatchWhatTheBatchAsked) {
  const auto published = publishing().pending[0].id();
  struct Case {
    std::string name;
    bool publishes;
    std::function<void(json::Value&)> change;
    bool valid;
  };
  const std::vector<Case> cases{
      {"as served", true, [](json::Value&) {}, true},
      {"nothing published, nothing accepted", false, [](json::Value&) {}, true},
      {"published, none accepted", true, [](json::Value& a) { a.erase("accepted"); }, false},
      {"published, another accepted", true, [](json::Value& a) { a["accepted"] = uuidOf(1).text(); }, false},
      {"nothing published, one accepted", false, [&](json::Value& a) { a["accepted"] = published.text(); },
       false},
      {"a cursor before the asked one", true, [](json::Value& a) { a["next"] = 4; }, false},
      {"33 items", true,
       [](json::Value& a) {
         a["head"] = a["next"] = 100;
         for (int n = 1; n <= 33; ++n) a["items"].push_back({{"cursor", 5 + n}, {"kind", "live"}, {"wire", ""}});
       },
       false},
      {"a head of 2^63", true, [](json::Value& a) { a["head"] = 9'223'372'036'854'775'808u; }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    batchAnswer = [&](const ClipboardLiveBatch& batch) {
      ClipboardLiveResponse response;
      if (batch.publish) response.accepted = batch.publish->event;
      response.head = response.next = batch.after;
      json::Value answer = response.toJson();
      c.change(answer);
      return answer;
    };
    ClipboardLiveSnapshot state = c.publishes ? publishing() : snapshot();
    state.cursor = 5;
    if (c.valid) {
      EXPECT_EQ(client.batch(state, liveNow).accepted,
                c.publishes ? std::optional(published) : std::nullopt);
    } else {
      EXPECT_FAILURE(client.batch(state, liveNow), ClipboardLiveError::invalid);
    }
  }
}

TEST_F(ClipboardLiveClientTest, ABatchUnderAGrantThatNoLongerHoldsIsNeverSent) {
  EXPECT_FAILURE(client.batch(snapshot(), group.certificate().expiresAt), ClipboardLiveError::invalid);
  ClipboardLiveSnapshot beyond = snapshot();
  beyond.cursor = 9'223'372'036'854'775'808u;
  EXPECT_FAILURE(client.batch(beyond, liveNow), ClipboardLiveError::invalid);
  EXPECT_TRUE(server.log().empty());
}

TEST_F(ClipboardLiveClientTest, TheRevocationMustBeConfirmedForItsGeneration) {
  struct Case {
    std::string name;
    std::function<void(json::Value&)> change;
  };
  const std::vector<Case> cases{
      {"not revoked", [](json::Value& r) { r["revoked"] = false; }},
      {"version 2", [](json::Value& r) { r["version"] = 2; }},
      {"another generation", [](json::Value& r) { r["generation"] = uuidOf(1).text(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    revokeAnswer = c.change;
    EXPECT_FAILURE(client.revoke(revocation()), ClipboardLiveError::invalid);
  }
  revokeAnswer = [](json::Value& r) { r.erase("revoked"); };
  EXPECT_FAILURE(client.revoke(revocation()), json::JsonError::missingKey);
  revokeAnswer = nullptr;
  EXPECT_NO_THROW(client.revoke(revocation()));
}

TEST_F(ClipboardLiveClientTest, TheCallersCancellationEndsTheRead) {
  http::CancellationToken token;
  batchAnswer = [&](const ClipboardLiveBatch&) {
    token.cancel();
    return json::Value{{"padding", std::string(4 << 20, 'p')}};
  };
  server.inject(batchPath, Fault{.chunked = true});
  EXPECT_FAILURE(client.batch(snapshot(), liveNow, &token), http::HttpError::cancelled);
}

TEST_F(ClipboardLiveClientTest, UntrustedServersAndStallsAreNetworkFailures) {
  testing::LoopbackHttpsServer stranger{authority, authority.untrustedServer()};
  stranger.route("GET", "/clipboard-live/v1/status", [](const auto&) { return Reply{200, "{}"}; });
  const ClipboardLiveClient foreign(Url::parse(stranger.baseUrl()), false);
  EXPECT_FAILURE(foreign.supported(), http::HttpError::tls);

  server.inject(statusPath, Fault{.delay = std::chrono::seconds(8)});
  EXPECT_FAILURE(client.supported(), http::HttpError::timedOut);
}

}  // namespace
}  // namespace quillix
