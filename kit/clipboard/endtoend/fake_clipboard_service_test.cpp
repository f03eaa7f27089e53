// The fake clipboard service refuses what a real one must never take in, so
// the end-to-end tests prove the devices' requests hold up.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kit/clipboard/live/clipboard_live_batch.h"
#include "kit/clipboard/live/clipboard_live_request.h"
#include "kit/clipboard/state/clipboard_live_snapshot.h"
#include "platform/crypto/ed25519.h"
#include "platform/http/http_sessions.h"
#include "testing/clipboard_live_fixtures.h"
#include "testing/fake_clipboard_service.h"
#include "testing/loopback_https_server.h"
#include "testing/temporary_home.h"

namespace quillix {
namespace {

using testing::liveNow;

class FakeClipboardServiceTest : public ::testing::Test {
 protected:
  FakeClipboardServiceTest() {
    service.setClock(liveNow);
    service.registerMember(group.group, group.epoch, group.sender.device(),
                           group.sender.signingKey().publicKey().raw());
  }

  // A batch request of the sender, as the client makes it.
  ClipboardLiveRequest request(const ClipboardLiveBatch& batch = {}) const {
    return ClipboardLiveRequest::sign(group.certificate(), group.delegate, viewOf(json::write(batch.toJson())),
                                      liveNow);
  }

  // The status of posting `body` to the batch path.
  int post(const std::string& body) const {
    int status = 0;
    const http::HttpRequest exchange{"POST",
                                     server.baseUrl() + "/clipboard-live/v1/batch",
                                     {{"Content-Type", "application/json"}},
                                     bytesOf(body),
                                     std::nullopt,
                                     nullptr};
    http::QuillixHTTPSessions::clipboard().perform(
        exchange, {[&](const http::HttpResponseHead& head) {
                     status = head.status;
                     return true;
                   },
                   [](ByteView) { return true; }});
    return status;
  }

  testing::TemporaryHome home;
  testing::TestCertificateAuthority authority{home.root()};
  testing::LoopbackHttpsServer server{authority, authority.loopbackServer()};
  testing::FakeClipboardService service{server};
  testing::LiveClipboardGroup group;
};

TEST_F(FakeClipboardServiceTest, RefusesRequestsItCannotTrust) {
  const auto valid = request();
  ClipboardLiveBatch publishing;
  publishing.publish = group.seal("clip");
  publishing.publish->certificate = group.certificate(liveNow + 1);  // not the request's grant
  struct Case {
    std::string name;
    std::function<std::string()> body;
    std::string reason;
  };
  const std::vector<Case> cases{
      {"no JSON", [] { return std::string("{"); }, "json"},
      {"version 2",
       [&] {
         auto r = valid;
         r.version = 2;
         return json::write(r.toJson());
       },
       "version"},
      {"a changed body",
       [&] {
         auto r = request();
         r.body = bytesOf(R"({"after":5,"limit":32,"publish":null})");
         return json::write(r.toJson());
       },
       "signature"},
      {"signed by another key",
       [&] {
         auto r = request();
         r.signature = crypto::Ed25519PrivateKey::generate().sign(r.canonical());
         return json::write(r.toJson());
       },
       "signature"},
      {"a replayed nonce", [&] { return json::write(valid.toJson()); }, "nonce"},
      {"a grant of a stranger",
       [&] {
         testing::LiveClipboardGroup stranger = group;
         stranger.sender = testing::fixedIdentity(9);
         return json::write(
             ClipboardLiveRequest::sign(stranger.certificate(), stranger.delegate,
                                        viewOf(json::write(ClipboardLiveBatch{}.toJson())), liveNow)
                 .toJson());
       },
       "member"},
      {"a clip under another grant", [&] { return json::write(request(publishing).toJson()); }, "publish"},
  };
  ASSERT_EQ(post(json::write(valid.toJson())), 200);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(post(c.body()), 403);
    EXPECT_EQ(service.refusals().back(), c.reason);
  }

  service.setClock(liveNow + 301);
  EXPECT_EQ(post(json::write(request().toJson())), 403);
  EXPECT_EQ(service.refusals().back(), "clock");
  service.setClock(liveNow);
  service.registerMember(group.group, group.epoch, group.sender.device(),
                         group.sender.signingKey().publicKey().raw(), false);
  EXPECT_EQ(post(json::write(request().toJson())), 403);
  EXPECT_EQ(service.refusals().back(), "permission");
  EXPECT_TRUE(service.stream(group.group).empty());
}

}  // namespace
}  // namespace quillix
