#pragma once

#include <cstdint>

#include "kit/identity/pairing/group_setup.h"
#include "kit/relay/relay_client.h"
#include "testing/fake_relay.h"
#include "testing/loopback_https_server.h"
#include "testing/replica_fixtures.h"
#include "testing/temporary_home.h"

namespace quillix::testing {

// Device A founds a group on the fake relay and adds device B by a member
// change; each device has its own home, keychain, vault and replica, and both
// speak to the relay through the real client.
struct RelayGroupDevices {
  static constexpr std::uint64_t kNow = 1'800'000'000;

  TemporaryHome home;
  TestCertificateAuthority authority{home.root() / "ca"};
  LoopbackHttpsServer server{authority, authority.loopbackServer()};
  FakeRelay relay{server};
  RelayClient client{Url::parse(server.baseUrl()), false};
  ReplicaDevice a{home.root(), "device-a"};
  ReplicaDevice b{home.root(), "device-b"};
  SecureReplicaStore replicaA = a.open();
  SecureReplicaStore replicaB = b.open();
  encoding::Uuid id;
  SignedMembership founding;  // the group's first statement, before B joined

  RelayGroupDevices() {
    relay.setClock(kNow);
    const GroupSetup founded = GroupSetup::create(a.identity);
    id = founded.membership().anchor().group;
    founding = founded.membership().statement();
    replicaA.initializeGroup(founded);
    client.registerGroup(founded.membership());
    const auto change = replicaA.prepareMemberChange(
        id, {GroupMember(a.identity, DevicePermissions::all), GroupMember(b.identity, DevicePermissions::all)}, kNow);
    client.publishMemberChange(change);
    replicaA.applyRotation(*change.localPackage, kNow);
    replicaB.initializeGroup(change.packages.at(0).openRotation(b.identity, founded.membership(), kNow));
    server.clearLog();
  }
};

}  // namespace quillix::testing
