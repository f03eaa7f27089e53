#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kit/archive/client/activity_archive_client.h"
#include "kit/archive/queue/activity_batch.h"
#include "kit/archive/request/signed_activity_request.h"
#include "kit/archive/transport/activity_http_transport.h"
#include "testing/archive_queue_fixture.h"
#include "testing/fake_archive_server.h"
#include "testing/gzip_inflate.h"
#include "testing/identity_fixtures.h"
#include "testing/loopback_https_server.h"
#include "testing/temporary_home.h"

namespace quillix::testing {

// A fake archive server on a loopback HTTPS server with one group of two
// members (the second without every permission), and a client of it over
// an HTTP transport whose endpoint has the path "/base".
class ArchiveServerFixture : public ::testing::Test {
 protected:
  static constexpr std::uint64_t kNow = 1'800'000'000;

  TemporaryHome home;
  TestCertificateAuthority authority{home.root() / "ca"};
  LoopbackHttpsServer server{authority, authority.loopbackServer()};
  FakeArchiveServer archive{server, "/base"};
  DeviceIdentity self = fixedIdentity(1);
  DeviceIdentity peer = fixedIdentity(2);
  encoding::Uuid group = uuidOf(0xA1);
  encoding::Uuid installation = uuidOf(0xB1);
  Url endpoint = Url::parse(server.baseUrl() + "/base");
  std::shared_ptr<ActivityHTTPTransport> transport = std::make_shared<ActivityHTTPTransport>(endpoint, false);
  ActivityArchiveClient client{transport};

  void SetUp() override {
    archive.setClock(kNow);
    FakeArchiveServer::Group seeded;
    seeded.members = {{self.device(), self.signingKey().publicKey().raw(), true},
                      {peer.device(), peer.signingKey().publicKey().raw(), false}};
    archive.seedGroup(group, std::move(seeded));
  }

  // The server records an enabled consent of `self` for the commit provider.
  void consentOnServer(std::uint64_t version = 3) {
    archive.change(group, [&](FakeArchiveServer::Group& held) {
      held.consents[self.device()] = {version, true, {"ime.commit.v1"}, {self.device().text()}};
    });
  }

  // Events of `self` in the group under consent `consent`, sequences from 1.
  ActivityBatch batchOf(std::size_t count, std::size_t textBytes = 8, std::uint64_t consent = 3) const {
    ActivityBatch batch{encoding::Uuid::random(), {}};
    for (std::size_t i = 0; i < count; ++i) {
      std::string text = std::to_string(i) + std::string(textBytes, 'x');
      batch.events.emplace_back(archiveDraft(std::move(text)), group, self.device(), installation, 1 + i, consent);
    }
    return batch;
  }

  // The bodies of the RPC requests the server received, in order.
  std::vector<LoggedRequest> rpcLog() const { return server.log(); }
  // The signed requests the server received, in order, inflated when sent
  // compressed.
  std::vector<SignedActivityRequest> signedRequests() const {
    std::vector<SignedActivityRequest> requests;
    for (const auto& logged : server.log()) {
      const bool compressed = logged.headers.contains("Content-Encoding");
      const std::string body = compressed ? inflateGzip(viewOf(logged.body), 1 << 20).value() : logged.body;
      requests.push_back(SignedActivityRequest::fromJson(json::parse(body)));
    }
    return requests;
  }
};

}  // namespace quillix::testing
