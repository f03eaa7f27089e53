#pragma once

#include <string>
#include <vector>

#include "kit/archive/connection/activity_archive_connection.h"
#include "kit/identity/membership/group_member.h"
#include "testing/identity_fixtures.h"
#include "testing/membership_fixtures.h"

namespace quillix::testing {

// A group of two devices whose owner is device 1's, and archive connections
// of device 1 made from statements its owner signs.
struct ArchiveConnectionGroup {
  DeviceIdentity self = fixedIdentity(1);
  DeviceIdentity peer = fixedIdentity(2);
  encoding::Uuid group = uuidOf(0xA1);

  MembershipAnchor anchor() const { return {group, self.ownerID(), self.ownerSigningKey().publicKey().raw()}; }
  std::vector<GroupMember> members() const {
    return {GroupMember(self, DevicePermissions::all), GroupMember(peer, DevicePermissions::learning)};
  }
  // Revision 1 + `successors`.
  ActivityArchiveConnection connection(std::size_t successors = 0, std::string epoch = "initial") const {
    return {Url::parse("https://relay.example/base"), group, self.device(), anchor(),
            signedChain(group, self, members(), successors), std::move(epoch)};
  }
};

}  // namespace quillix::testing
