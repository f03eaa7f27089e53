#include "platform/http/http_session.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "platform/http/http_error.h"
#include "platform/http/http_sessions.h"
#include "platform/http/network_metrics.h"
#include "testing/expect_failure.h"
#include "testing/loopback_https_server.h"
#include "testing/temporary_home.h"

namespace quillix::http {
namespace {

using namespace std::chrono_literals;
using quillix::testing::Fault;
using quillix::testing::LoopbackHttpsServer;
using quillix::testing::Reply;
using quillix::testing::TestCertificateAuthority;

struct Answer {
  HttpResponseHead head;
  std::string body;
};

Answer exchange(const HttpSession& session, HttpRequest request) {
  Answer answer;
  HttpReceiver receiver{[&](const HttpResponseHead& head) {
                          answer.head = head;
                          return true;
                        },
                        [&](ByteView bytes) {
                          answer.body.append(bytes.begin(), bytes.end());
                          return true;
                        }};
  session.perform(request, receiver);
  return answer;
}

HttpRequest post(const std::string& url, std::string body) {
  return HttpRequest{"POST", url, {{"Content-Type", "application/json"}}, bytesOf(body), std::nullopt, nullptr};
}

class HttpSessionTest : public ::testing::Test {
 protected:
  quillix::testing::TemporaryHome home;
  TestCertificateAuthority authority{home.root() / "ca"};
  LoopbackHttpsServer server{authority, authority.loopbackServer()};

  void SetUp() override {
    server.route("POST", "/echo", [](const auto& request) { return Reply{200, "echo:" + request.body}; });
    server.route("GET", "/big", [](const auto&) { return Reply{200, std::string(200000, 'b')}; });
  }
  std::string url(const std::string& path) const { return server.baseUrl() + path; }
};

TEST_F(HttpSessionTest, TwoRelayRequestsCountOnTheRelayRowOnly) {
  const std::vector<InputNetworkUsage> before = InputNetworkMetrics::snapshot();
  const HttpSession& relay = QuillixHTTPSessions::relay();
  EXPECT_EQ(exchange(relay, post(url("/echo"), "first")).body, "echo:first");
  EXPECT_EQ(exchange(relay, post(url("/echo"), "second!")).body, "echo:second!");
  const std::vector<InputNetworkUsage> after = InputNetworkMetrics::snapshot();

  for (std::size_t i : {0u, 2u, 3u, 4u}) EXPECT_EQ(after[i], before[i]);
  const InputNetworkUsage& row = after[1];
  EXPECT_EQ(row.tasks, 2);
  EXPECT_EQ(row.transactions, 2);
  EXPECT_EQ(row.nonReusedNetworkTransactions, 1);
  EXPECT_EQ(row.reusedNetworkTransactions, 1);
  std::int64_t sent = 0, answered = 0, heads = 0;
  for (const auto& logged : server.log()) {
    sent += static_cast<std::int64_t>(logged.body.size());
    answered += static_cast<std::int64_t>(logged.replyBodyBytes);
    // The request line, each header line and the blank line, as the server parsed them.
    heads += static_cast<std::int64_t>(logged.method.size() + 1 + logged.path.size() + 9 + 2);
    for (const auto& [name, value] : logged.headers) heads += static_cast<std::int64_t>(name.size() + 2 + value.size() + 2);
  }
  EXPECT_EQ(row.requestBodyBytes, sent);
  EXPECT_EQ(row.responseBodyBytes, answered);
  // The server's parser may drop a little white space, never a body.
  EXPECT_GE(row.requestHeaderBytes, heads);
  EXPECT_LE(row.requestHeaderBytes, heads + 8);
  EXPECT_GT(row.responseHeaderBytes, 0);
}

TEST_F(HttpSessionTest, RedirectsAreDeliveredNeverFollowed) {
  HttpSession session(InputNetworkLane::clipboardLive, 5s);
  for (int status : {301, 302, 307, 308}) {
    server.clearLog();
    server.inject("/echo", Fault{.status = status, .redirectTo = url("/echo")});
    EXPECT_EQ(exchange(session, post(url("/echo"), "x")).head.status, status);
    EXPECT_EQ(server.log().size(), 1u) << status;
  }
}

TEST_F(HttpSessionTest, TheReceiverSeesTheHeadFirstAndMayStopAnywhere) {
  HttpSession session(InputNetworkLane::activityArchive, 5s);
  std::vector<std::string> events;
  HttpReceiver atHead{[&](const HttpResponseHead& head) {
                        events.push_back("head " + std::to_string(head.status) + " " +
                                         std::to_string(head.declaredLength.value_or(0)));
                        return false;
                      },
                      [&](ByteView) {
                        events.push_back("body");
                        return true;
                      }};
  session.perform({"GET", url("/big"), {}, {}, std::nullopt, nullptr}, atHead);
  EXPECT_EQ(events, std::vector<std::string>{"head 200 200000"});

  std::size_t taken = 0;
  HttpReceiver inBody{[](const HttpResponseHead&) { return true; },
                      [&](ByteView bytes) {
                        taken += bytes.size();
                        return false;
                      }};
  session.perform({"GET", url("/big"), {}, {}, std::nullopt, nullptr}, inBody);
  EXPECT_GT(taken, 0u);
  EXPECT_LT(taken, 200000u);
}

TEST_F(HttpSessionTest, CancellationWhileTheBodyStreams) {
  HttpSession session(InputNetworkLane::relay, 5s);
  CancellationToken token;
  HttpReceiver receiver{[](const HttpResponseHead&) { return true; },
                        [&](ByteView) {
                          token.cancel();
                          return true;
                        }};
  server.inject("/big", Fault{.chunked = true});
  try {
    session.perform({"GET", url("/big"), {}, {}, std::nullopt, &token}, receiver);
    ADD_FAILURE() << "no failure";
  } catch (const HttpFailure& failure) {
    EXPECT_EQ(failure.error(), HttpError::cancelled);
  }
  EXPECT_FAILURE(session.perform({"GET", url("/big"), {}, {}, std::nullopt, &token}, receiver), HttpError::cancelled);
}

TEST_F(HttpSessionTest, ACancelEndsAnExchangeWaitingForItsAnswerAtOnce) {
  HttpSession session(InputNetworkLane::activityArchive, 30s);
  CancellationToken token;
  server.inject("/echo", Fault{.delay = 10s});
  HttpRequest request = post(url("/echo"), "upload");
  request.cancellation = &token;
  auto exchanged = std::async(std::launch::async, [&] { exchange(session, request); });
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (server.log().empty() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  ASSERT_EQ(server.log().size(), 1u);
  token.cancel();
  ASSERT_EQ(exchanged.wait_for(100ms), std::future_status::ready) << "the lane's wait is woken";
  EXPECT_FAILURE(exchanged.get(), HttpError::cancelled);
}

TEST_F(HttpSessionTest, NetworkFailuresAreTheLayersOwnError) {
  LoopbackHttpsServer stranger{authority, authority.untrustedServer()};
  LoopbackHttpsServer otherHost{authority, authority.otherHostServer()};
  LoopbackHttpsServer plain{authority};
  for (auto* s : {&stranger, &otherHost, &plain}) {
    s->route("GET", "/big", [](const auto&) { return Reply{200, "never"}; });
  }
  HttpSession session(InputNetworkLane::recentLearning, 5s);
  struct Case {
    std::string url;
    HttpError error;
  };
  const int closedPort = [&] {
    LoopbackHttpsServer gone{authority};
    return gone.port();
  }();
  const std::vector<Case> cases = {
      {stranger.baseUrl() + "/big", HttpError::tls},
      {otherHost.baseUrl() + "/big", HttpError::tls},
      {"https://127.0.0.1:" + std::to_string(plain.port()) + "/big", HttpError::tls},
      {"https://127.0.0.1:" + std::to_string(closedPort) + "/big", HttpError::couldNotConnect},
  };
  for (const Case& c : cases) {
    try {
      exchange(session, {"GET", c.url, {}, {}, std::nullopt, nullptr});
      ADD_FAILURE() << c.url << " answered";
    } catch (const HttpFailure& failure) {
      EXPECT_EQ(failure.error(), c.error) << c.url << " curl " << failure.curlCode();
      EXPECT_NE(failure.curlCode(), 0);
    }
  }
}

TEST_F(HttpSessionTest, WholeExchangeAndSilenceLimits) {
  server.inject("/big", Fault{.delay = 4s});
  HttpSession shortLane(InputNetworkLane::cloudLearning, 300ms);
  EXPECT_FAILURE(exchange(shortLane, {"GET", url("/big"), {}, {}, std::nullopt, nullptr}), HttpError::timedOut);

  HttpSession lane(InputNetworkLane::cloudLearning, 20s);
  EXPECT_FAILURE(exchange(lane, {"GET", url("/big"), {}, {}, 1s, nullptr}), HttpError::timedOut);
}

}  // namespace
}  // namespace quillix::http
