#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "kit/cloud/rpc/cloud_learning_client.h"
#include "kit/cloud/rpc/cloud_learning_http_transport.h"
#include "testing/fake_cloud_learning.h"
#include "testing/identity_fixtures.h"
#include "testing/loopback_https_server.h"
#include "testing/temporary_home.h"

namespace quillix::testing {

// A fake cloud learning service on a loopback HTTPS server below "/base",
// with one group (generation 2, policy version 4) whose device `self` runs
// `installation` with consent version 3, and a client of it.
class CloudLearningFixture : public ::testing::Test {
 protected:
  static constexpr std::uint64_t kNow = 1'800'000'000;
  static constexpr std::uint64_t kGeneration = 2;
  static constexpr std::uint64_t kConsentVersion = 3;

  TemporaryHome home;
  TestCertificateAuthority authority{home.root() / "ca"};
  LoopbackHttpsServer server{authority, authority.loopbackServer()};
  FakeCloudLearning service{server, "/base"};
  DeviceIdentity self = fixedIdentity(1);
  encoding::Uuid group = uuidOf(0xC1);
  encoding::Uuid installation = uuidOf(0xC2);
  std::shared_ptr<const CloudLearningHTTPTransport> transport =
      std::make_shared<CloudLearningHTTPTransport>(Url::parse(server.baseUrl() + "/base"), false);
  CloudLearningClient client{transport};

  void SetUp() override {
    service.setClock(kNow);
    service.seedGroup(group, {true, 4, kGeneration, 7, "bounded-confirmed-decay-v1"});
    service.seedDevice(group, self.device(), self.signingKey().publicKey().raw(), installation);
    service.seedConsent(group, installation, {kConsentVersion, true});
  }
};

}  // namespace quillix::testing
