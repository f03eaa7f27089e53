#include "kit/identity/membership/signed_membership.h"

#include <algorithm>
#include <set>
#include <string_view>

#include "kit/identity/device_identity.h"
#include "kit/identity/membership/membership_error.h"
#include "platform/encoding/big_endian.h"
#include "platform/failure.h"

namespace quillix {
namespace {

constexpr std::string_view label = "Quillix/membership/v1";
constexpr std::size_t keySize = 32;

bool isCanonicalPermission(DevicePermissions permissions) {
  return permissions == DevicePermissions::learning || permissions == DevicePermissions::clipboard ||
         permissions == DevicePermissions::all;
}

template <typename Field>
bool allDistinct(const std::vector<GroupMember>& members, Field field) {
  std::set<std::decay_t<decltype(field(members.front()))>> seen;
  return std::all_of(members.begin(), members.end(), [&](const GroupMember& m) { return seen.insert(field(m)).second; });
}

}  // namespace

Bytes SignedMembership::canonical() const {
  auto refuse = [] { fail(MembershipError::malformed); };
  if (version != 1 && version != 2) refuse();
  if (revision == 0 || epoch != revision) refuse();
  if (ownerPublic.size() != keySize) refuse();
  if (members.empty() || members.size() > maximumMembers) refuse();
  if (!allDistinct(members, [](const GroupMember& m) { return m.device; }) ||
      !allDistinct(members, [](const GroupMember& m) { return m.signingPublic; }) ||
      !allDistinct(members, [](const GroupMember& m) { return m.exchangePublic; })) {
    refuse();
  }

  Bytes out(label.begin(), label.end());
  out.push_back(0);
  out.reserve(out.size() + 130 + 81 * members.size());
  out.push_back(version);
  group.appendTo(out);
  ownerID.appendTo(out);
  out.insert(out.end(), ownerPublic.begin(), ownerPublic.end());
  encoding::appendBigEndian(out, revision);
  encoding::appendBigEndian(out, epoch);
  out.push_back(static_cast<std::uint8_t>(members.size()));

  std::vector<const GroupMember*> sorted;
  for (const auto& member : members) sorted.push_back(&member);
  std::sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) { return a->device.raw() < b->device.raw(); });
  for (const auto* member : sorted) {
    if (member->signingPublic.size() != keySize || member->exchangePublic.size() != keySize ||
        !isCanonicalPermission(member->permissions)) {
      refuse();
    }
    member->device.appendTo(out);
    out.insert(out.end(), member->signingPublic.begin(), member->signingPublic.end());
    out.insert(out.end(), member->exchangePublic.begin(), member->exchangePublic.end());
    out.push_back(member->permissions.rawValue);
  }

  if (version == 2) {
    if (!issuer || !parent || parent->size() != keySize) refuse();
    issuer->appendTo(out);
    out.insert(out.end(), parent->begin(), parent->end());
  } else if (issuer || parent || history) {
    refuse();
  }
  return out;
}

SignedMembership SignedMembership::sign(const encoding::Uuid& group, const encoding::Uuid& ownerID,
                                        const crypto::Ed25519PrivateKey& ownerKey, std::uint64_t revision,
                                        std::vector<GroupMember> members) {
  SignedMembership statement;
  statement.version = 1;
  statement.group = group;
  statement.ownerID = ownerID;
  statement.ownerPublic = ownerKey.publicKey().raw();
  statement.revision = revision;
  statement.epoch = revision;
  statement.members = std::move(members);
  statement.signature = ownerKey.sign(statement.canonical());
  return statement;
}

Bytes SignedMembership::authorizationPublic() const {
  if (version == 1) return ownerPublic;
  if (!history || history->empty() || !issuer) fail(MembershipError::notMember);
  const auto& predecessor = history->back();
  auto member = std::find_if(predecessor.members.begin(), predecessor.members.end(),
                             [&](const GroupMember& m) { return m.device == *issuer; });
  if (member == predecessor.members.end() || member->permissions != DevicePermissions::all) {
    fail(MembershipError::notMember);
  }
  return member->signingPublic;
}

const crypto::Ed25519PrivateKey& SignedMembership::signingKey(const DeviceIdentity& identity) const {
  if (version == 1) {
    if (identity.ownerID() != ownerID || identity.ownerSigningKey().publicKey().raw() != ownerPublic) {
      fail(MembershipError::wrongOwner);
    }
    return identity.ownerSigningKey();
  }
  if (!issuer || *issuer != identity.device()) fail(MembershipError::notMember);
  if (authorizationPublic() != identity.signingKey().publicKey().raw()) fail(MembershipError::notMember);
  return identity.signingKey();
}

}  // namespace quillix
