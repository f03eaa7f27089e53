#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <map>
#include <vector>

#include "kit/identity/device_identity.h"
#include "kit/identity/membership/group_member.h"
#include "kit/identity/membership/membership_anchor.h"
#include "kit/identity/membership/signed_membership.h"
#include "kit/identity/membership/verified_membership.h"
#include "kit/identity/pairing/group_setup.h"
#include "kit/learning/capacity/learning_capacity_profile.h"
#include "kit/learning/recency/recent_learning_policy.h"
#include "platform/crypto/symmetric_key.h"
#include "testing/recency_fixtures.h"

namespace quillix::testing {

// A root membership of `group` issued by `owner`, who is a full member
// beside `others`, with the given group key: for fixed vectors.
inline GroupSetup fixedGroupSetup(const encoding::Uuid& group, const DeviceIdentity& owner,
                                  std::vector<GroupMember> others, const crypto::SymmetricKey& key) {
  others.insert(others.begin(), GroupMember(owner, DevicePermissions::all));
  const SignedMembership statement =
      SignedMembership::sign(group, owner.ownerID(), owner.ownerSigningKey(), 1, std::move(others));
  const MembershipAnchor anchor{group, owner.ownerID(), owner.ownerSigningKey().publicKey().raw()};
  return GroupSetup(anchor.verify(statement), key);
}

// Every member's signing key, as a server holding the membership knows it.
inline std::map<encoding::Uuid, Bytes> memberKeys(const GroupSetup& setup) {
  std::map<encoding::Uuid, Bytes> keys;
  for (const GroupMember& member : setup.membership().statement().members) keys[member.device] = member.signingPublic;
  return keys;
}

// A small recency archive of `words` words used on the two days up to `day`.
inline Bytes smallRecencyArchive(std::int64_t day, std::size_t words = 3) {
  return recencyArchive(datedWords(words, 2, day - 1), LearningCapacityProfiles::expanded10000());
}

inline RecentLearningPolicy recencyPolicyAt(std::uint64_t now) {
  return RecentLearningPolicy(static_cast<std::int64_t>(now / 86'400), 90);
}

inline std::string lowerCased(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

}  // namespace quillix::testing
