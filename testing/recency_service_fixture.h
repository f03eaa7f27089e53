#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "kit/identity/pairing/group_setup.h"
#include "kit/learningsync/recent_learning_client.h"
#include "kit/learningsync/recent_learning_http_transport.h"
#include "testing/fake_recency_service.h"
#include "testing/identity_fixtures.h"
#include "testing/learning_sync_fixtures.h"
#include "testing/loopback_https_server.h"
#include "testing/manual_clock.h"
#include "testing/temporary_home.h"

namespace quillix::testing {

// A fake recency service on a loopback HTTPS server that holds the
// membership of a group of four (a, b and d learn, c shares only the
// clipboard), and a client whose endpoint has the path "/base".
class RecencyServiceFixture : public ::testing::Test {
 protected:
  static constexpr std::uint64_t kNow = 1'800'000'000;

  TemporaryHome home;
  TestCertificateAuthority authority{home.root() / "ca"};
  LoopbackHttpsServer server{authority, authority.loopbackServer()};
  FakeRecencyService service{server, "/base"};
  DeviceIdentity a = fixedIdentity(1);
  DeviceIdentity b = fixedIdentity(2);
  DeviceIdentity c = fixedIdentity(3);
  DeviceIdentity d = fixedIdentity(4);
  GroupSetup setup = GroupSetup::create(a).changingMembers(
      {GroupMember(a, DevicePermissions::all), GroupMember(b, DevicePermissions::learning),
       GroupMember(c, DevicePermissions::clipboard), GroupMember(d, DevicePermissions::learning)},
      a);
  ManualClock clock;
  std::shared_ptr<const RecentLearningTransport> transport =
      std::make_shared<RecentLearningHTTPTransport>(Url::parse(server.baseUrl() + "/base"), false);
  RecentLearningClient client{transport, clock};
  RecentLearningPolicy policy = recencyPolicyAt(kNow);

  void SetUp() override {
    clock.setUptime(5000);
    service.setClock(kNow);
    registerSetup(setup);
  }

  void registerSetup(const GroupSetup& current) {
    const auto& statement = current.membership().statement();
    service.registerGroup(statement.group, statement.epoch, statement.revision, memberKeys(current));
  }

  const encoding::Uuid& group() const { return setup.membership().statement().group; }

  RecentLearningEnvelope sealed(const DeviceIdentity& sender, std::size_t words = 3) const {
    return RecentLearningEnvelope::seal(smallRecencyArchive(policy.referenceDay(), words), setup, sender, kNow,
                                        policy);
  }
};

}  // namespace quillix::testing
