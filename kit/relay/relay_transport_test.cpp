#include <gtest/gtest.h>

#include "kit/relay/relay_client.h"
#include "kit/relay/relay_client_error.h"
#include "platform/http/http_error.h"
#include "platform/json/json_error.h"
#include "testing/expect_failure.h"
#include "testing/not_http_server.h"
#include "testing/relay_fixture.h"

namespace quillix {
namespace {

using quillix::testing::Fault;
using quillix::testing::Reply;

class RelayTransport : public quillix::testing::RelayFixture {
 protected:
  void SetUp() override {
    RelayFixture::SetUp();
    server.route("POST", "/base/v1/sized/([0-9]+)",
                 [](const auto& request) { return Reply{200, std::string(std::stoul(request.path.substr(15)), 'z')}; });
  }
  Bytes sized(std::size_t size, std::size_t maximum, const http::CancellationToken* token = nullptr) const {
    return client.request("POST", {"v1", "sized", std::to_string(size)}, bytesOf("{}"), maximum, token);
  }
};

void expectStatus(const std::function<void()>& run, int status) {
  try {
    run();
    ADD_FAILURE() << "no failure";
  } catch (const RelayClientFailure& failure) {
    EXPECT_EQ(failure.error(), RelayClientError::httpStatus);
    EXPECT_EQ(failure.status(), status);
  }
}

TEST_F(RelayTransport, SendsExactlyTheJsonHeadersBelowTheEndpointPath) {
  const auto lowerGroup = encoding::Uuid::parse("0000abcd-0000-4000-8000-0000000000ef");
  relay.seedGroup(lowerGroup, self.ownerID(), self.ownerSigningKey().publicKey().raw());
  relay.seedDevice(lowerGroup, {self.device(), self.signingKey().publicKey().raw(), "macos", 30, 0, false, false, {}});
  client.deviceStatus(lowerGroup, self, kNow);
  const auto log = server.log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].method, "POST");
  EXPECT_EQ(log[0].path, "/base/v1/groups/0000ABCD-0000-4000-8000-0000000000EF/rpc");
  std::multimap<std::string, std::string> expected = {{"Content-Type", "application/json"},
                                                      {"Accept", "application/json"},
                                                      {"Host", "127.0.0.1:" + std::to_string(server.port())},
                                                      {"Content-Length", std::to_string(log[0].body.size())}};
  EXPECT_EQ(log[0].headers, expected);
}

TEST_F(RelayTransport, CapsHoldDeclaredAndWhileStreaming) {
  constexpr std::size_t cap = 8192;
  for (bool chunked : {false, true}) {
    server.inject("/base/v1/sized/([0-9]+)", Fault{.chunked = chunked});
    EXPECT_EQ(sized(cap, cap).size(), cap) << chunked;
    EXPECT_EQ(sized(0, cap).size(), 0u) << chunked;
    EXPECT_FAILURE(sized(cap + 1, cap), RelayClientError::responseTooLarge);
    EXPECT_FAILURE(sized(200000, cap), RelayClientError::responseTooLarge);
  }
}

TEST_F(RelayTransport, DeclaredLengthAboveTheCapFailsBeforeTheBody) {
  server.inject("/base/v1/sized/([0-9]+)", Fault{.declaredLength = 9000});
  EXPECT_FAILURE(sized(10, 8192), RelayClientError::responseTooLarge);
}

TEST_F(RelayTransport, AnyStatusButOkIsAnHttpStatusAndNoRedirectIsFollowed) {
  for (int status : {204, 201, 302, 304, 400, 403, 404, 500, 503}) {
    server.clearLog();
    server.inject("/base/v1/sized/([0-9]+)", Fault{.status = status, .redirectTo = server.baseUrl() + "/base/v1/sized/1"});
    expectStatus([&] { sized(5, 100); }, status);
    EXPECT_EQ(server.log().size(), 1u) << status;
  }
  server.clearFault("/base/v1/sized/([0-9]+)");
  expectStatus([&] { client.request("POST", {"v1", "unknown"}, {}, 100); }, 404);
}

TEST_F(RelayTransport, ServersWeDoNotTrustNeverAnswer) {
  quillix::testing::LoopbackHttpsServer stranger{authority, authority.untrustedServer()};
  quillix::testing::LoopbackHttpsServer otherHost{authority, authority.otherHostServer()};
  for (auto* s : {&stranger, &otherHost}) {
    s->route("POST", "/v1/x", [](const auto&) { return Reply{200, R"({"accepted":true})"}; });
    const RelayClient foreign(Url::parse(s->baseUrl()), false);
    EXPECT_FAILURE(foreign.request("POST", {"v1", "x"}, {}, 100), http::HttpError::tls);
    EXPECT_TRUE(s->log().empty());
  }
}

TEST_F(RelayTransport, CancellationEndsTheExchangeWithTheLayersError) {
  server.inject("/base/v1/sized/([0-9]+)", Fault{.chunked = true});
  http::CancellationToken token;
  server.route("POST", "/base/v1/slow", [&](const auto&) {
    token.cancel();
    return Reply{200, std::string(1 << 20, 's')};
  });
  server.inject("/base/v1/slow", Fault{.chunked = true});
  EXPECT_FAILURE(client.request("POST", {"v1", "slow"}, {}, kRelayResponseCap, &token), http::HttpError::cancelled);
}

TEST_F(RelayTransport, PlainHttpOnlyToLoopbackWhenAllowed) {
  quillix::testing::LoopbackHttpsServer plain{authority};
  plain.route("POST", "/v1/x", [](const auto&) { return Reply{200, "ok"}; });
  EXPECT_FAILURE(RelayClient(Url::parse(plain.baseUrl()), false), RelayClientError::invalidEndpoint);
  EXPECT_EQ(textOf(RelayClient(Url::parse(plain.baseUrl()), true).request("POST", {"v1", "x"}, {}, 10)), "ok");
}

TEST(RelayTransportReplies, AReplyThatIsNotHttpIsAnInvalidResponse) {
  quillix::testing::NotHttpServer server;
  const RelayClient client(Url::parse(server.url()), true);
  EXPECT_FAILURE(client.request("POST", {"v1", "x"}, bytesOf("{}"), 100), RelayClientError::invalidResponse);
}

TEST(RelayAcceptance, RepliesTable) {
  const auto event = encoding::Uuid::parse("11111111-2222-4333-8444-555555555555");
  const auto other = encoding::Uuid::parse("11111111-2222-4333-8444-555555555556");
  struct Case {
    const char* body;
    std::optional<encoding::Uuid> expected;
    std::optional<RelayClientError> error;
  };
  const Case cases[] = {
      {R"({"accepted":true})", std::nullopt, std::nullopt},
      {R"({"accepted":true,"event":"11111111-2222-4333-8444-555555555556"})", std::nullopt, std::nullopt},
      {R"({"accepted":true,"event":"11111111-2222-4333-8444-555555555555","x":1})", event, std::nullopt},
      {R"({"accepted":true,"event":"11111111-2222-4333-8444-555555555555"})", other,
       RelayClientError::invalidResponse},
      {R"({"accepted":true})", event, RelayClientError::invalidResponse},
      {R"({"accepted":true,"event":null})", event, RelayClientError::invalidResponse},
      {R"({"accepted":false})", std::nullopt, RelayClientError::invalidResponse},
      {R"({"accepted":false,"event":"11111111-2222-4333-8444-555555555555"})", event,
       RelayClientError::invalidResponse},
  };
  for (const Case& c : cases) {
    if (c.error) {
      RelayClientError error = *c.error;
      EXPECT_FAILURE(RelayClient::accepted(viewOf(c.body), c.expected), error);
    } else {
      EXPECT_NO_THROW(RelayClient::accepted(viewOf(c.body), c.expected)) << c.body;
    }
  }
  EXPECT_FAILURE(RelayClient::accepted(viewOf(R"({"event":"x"})"), std::nullopt), json::JsonError::missingKey);
  EXPECT_FAILURE(RelayClient::accepted(viewOf(R"({"accepted":"yes"})"), std::nullopt), json::JsonError::wrongType);
  EXPECT_FAILURE(RelayClient::accepted(viewOf("not json"), std::nullopt), json::JsonError::malformed);
}

}  // namespace
}  // namespace quillix
