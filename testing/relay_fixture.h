#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "kit/relay/relay_client.h"
#include "testing/fake_relay.h"
#include "testing/identity_fixtures.h"
#include "testing/loopback_https_server.h"
#include "testing/temporary_home.h"

namespace quillix::testing {

// A fake relay on a loopback HTTPS server with one seeded group of two
// devices, and a client of it whose endpoint has the path "/base".
class RelayFixture : public ::testing::Test {
 protected:
  static constexpr std::uint64_t kNow = 1'800'000'000;

  TemporaryHome home;
  TestCertificateAuthority authority{home.root() / "ca"};
  LoopbackHttpsServer server{authority, authority.loopbackServer()};
  FakeRelay relay{server, "/base"};
  DeviceIdentity self = fixedIdentity(1);
  DeviceIdentity peer = fixedIdentity(2);
  encoding::Uuid group = uuidOf(0xA1);
  RelayClient client{Url::parse(server.baseUrl() + "/base"), false};

  void SetUp() override {
    relay.setClock(kNow);
    relay.seedGroup(group, self.ownerID(), self.ownerSigningKey().publicKey().raw());
    relay.seedDevice(group, {self.device(), self.signingKey().publicKey().raw(), "macos", 30, 100, false, false, {}});
    relay.seedDevice(group, {peer.device(), peer.signingKey().publicKey().raw(), "ios", 14, 200, true, false, {}});
  }
};

}  // namespace quillix::testing
