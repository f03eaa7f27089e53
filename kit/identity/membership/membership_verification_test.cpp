#include <gtest/gtest.h>

#include <functional>

#include "kit/identity/membership/membership_error.h"
#include "kit/identity/membership/verified_membership.h"
#include "platform/crypto/sha256.h"
#include "testing/expect_failure.h"
#include "testing/identity_fixtures.h"
#include "testing/membership_fixtures.h"

namespace quillix {
namespace {

using testing::fixedIdentity;
using testing::uuidOf;

const encoding::Uuid group = uuidOf(0xA);

// The owner's device (full), a learning-only and a clipboard-only device.
struct Chain {
  DeviceIdentity owner = fixedIdentity(1);
  DeviceIdentity learner = fixedIdentity(2);
  DeviceIdentity clipper = fixedIdentity(3);
  DeviceIdentity newcomer = fixedIdentity(4);
  MembershipAnchor anchor{group, owner.ownerID(), owner.ownerSigningKey().publicKey().raw()};

  std::vector<GroupMember> members() const {
    return {GroupMember(owner, DevicePermissions::all), GroupMember(learner, DevicePermissions::learning),
            GroupMember(clipper, DevicePermissions::clipboard)};
  }
  SignedMembership root(std::uint64_t revision = 1) const {
    return SignedMembership::sign(group, owner.ownerID(), owner.ownerSigningKey(), revision, members());
  }
  VerifiedMembership verified(const SignedMembership& statement, const VerifiedMembership* current = nullptr) const {
    return anchor.verify(statement, current);
  }
  std::vector<GroupMember> grown() const {
    auto list = members();
    list.push_back(GroupMember(newcomer, DevicePermissions::all));
    return list;
  }
};

// Signs `statement` again with `key` after a change.
SignedMembership resigned(SignedMembership statement, const crypto::Ed25519PrivateKey& key) {
  statement.signature = key.sign(statement.canonical());
  return statement;
}

TEST(MembershipVerification, ChainsOfRealKeys) {
  const Chain c;
  const auto root = c.root();
  const auto v1 = c.verified(root);
  EXPECT_EQ(v1.canonicalBytes(), root.canonical());
  EXPECT_EQ(v1.digest(), crypto::sha256(root.canonical()));
  const auto s2 = SignedMembership::successor(v1, c.grown(), c.owner);
  const auto v2 = c.verified(s2, &v1);
  EXPECT_EQ(*s2.parent, v1.digest());
  EXPECT_EQ(s2.history->size(), 1u);
  const auto s3 = SignedMembership::successor(v2, c.members(), c.newcomer);
  const auto v3 = c.verified(s3, &v2);
  EXPECT_EQ(v3.statement().revision, 3u);
  EXPECT_EQ(v3.statement().history->size(), 2u);
  EXPECT_FALSE(v3.statement().history->back().history);
  EXPECT_NO_THROW(c.verified(s3));
  EXPECT_NO_THROW(c.verified(s3, &v1));
  EXPECT_NO_THROW(c.verified(s3, &v3));  // the current statement against itself
  EXPECT_EQ(v3.member(c.learner.device()).permissions, DevicePermissions::learning);
  EXPECT_FAILURE(v3.member(c.newcomer.device()), MembershipError::notMember);
  // A decoded copy verifies the same.
  EXPECT_EQ(c.verified(SignedMembership::decode(s3.encoded())).digest(), v3.digest());
}

TEST(MembershipVerification, RefusalsInOrder) {
  const Chain c;
  const auto root = c.root();
  const auto v1 = c.verified(root);
  const auto s2 = SignedMembership::successor(v1, c.grown(), c.owner);
  const auto v2 = c.verified(s2, &v1);
  const auto s3 = SignedMembership::successor(v2, c.members(), c.owner);
  // A fork: another revision 2 and its successor.
  const auto fork2 = SignedMembership::successor(v1, {GroupMember(c.owner, DevicePermissions::all)}, c.owner);
  const auto fork3 = SignedMembership::successor(c.verified(fork2), c.members(), c.owner);
  const auto other = fixedIdentity(5, 2);
  const MembershipAnchor otherAnchor{uuidOf(0xB), other.ownerID(), other.ownerSigningKey().publicKey().raw()};
  const auto otherRoot = SignedMembership::sign(uuidOf(0xB), other.ownerID(), other.ownerSigningKey(), 5,
                                                {GroupMember(other, DevicePermissions::all)});
  const auto otherVerified = otherAnchor.verify(otherRoot);

  struct Case {
    std::string name;
    std::function<SignedMembership()> statement;
    const VerifiedMembership* current;
    MembershipAnchor anchor;
    MembershipError error;
  };
  auto shortKey = c.anchor;
  shortKey.ownerPublic.pop_back();
  const std::vector<Case> cases{
      {"one signature byte changed",
       [&] { auto s = root; s.signature[10] ^= 1; return s; }, nullptr, c.anchor, MembershipError::invalidSignature},
      {"a 63-byte signature", [&] { auto s = root; s.signature.pop_back(); return s; }, nullptr, c.anchor,
       MembershipError::invalidSignature},
      {"another group, of a wrong shape too", [&] { auto s = root; s.group = uuidOf(0xC); s.revision = 0; return s; },
       nullptr, c.anchor, MembershipError::wrongOwner},
      {"an anchor with a 31-byte key", [&] { return root; }, nullptr, shortKey, MembershipError::wrongOwner},
      {"a malformed statement", [&] { auto s = root; s.epoch = 9; return s; }, nullptr, c.anchor,
       MembershipError::malformed},
      {"1,025 history entries",
       [&] { auto s = s2; s.history = std::vector<SignedMembership>(1025, root); return s; }, nullptr, c.anchor,
       MembershipError::malformed},
      {"a history entry with its own history",
       [&] { auto s = s3; s.history->back().history = std::vector<SignedMembership>{}; return s; }, nullptr, c.anchor,
       MembershipError::malformed},
      {"a successor without history", [&] { auto s = s2; s.history->clear(); return s; }, nullptr, c.anchor,
       MembershipError::malformed},
      {"a first history entry of version 2", [&] { auto s = s3; s.history->erase(s.history->begin()); return s; },
       nullptr, c.anchor, MembershipError::malformed},
      {"a history entry of another owner",
       [&] { auto s = s2; s.history->front().ownerID = uuidOf(0xD); return s; }, nullptr, c.anchor,
       MembershipError::wrongOwner},
      {"a skipped revision",
       [&] { auto s = s2; s.revision = s.epoch = 3; return resigned(s, c.owner.signingKey()); }, nullptr, c.anchor,
       MembershipError::notMember},
      {"a parent of another statement",
       [&] { auto s = s2; s.parent = Bytes(32, 7); return resigned(s, c.owner.signingKey()); }, nullptr, c.anchor,
       MembershipError::notMember},
      {"an issuer outside the group",
       [&] { auto s = s2; s.issuer = c.newcomer.device(); return resigned(s, c.newcomer.signingKey()); }, nullptr,
       c.anchor, MembershipError::notMember},
      {"an issuer holding only clipboard",
       [&] { auto s = s2; s.issuer = c.clipper.device(); return resigned(s, c.clipper.signingKey()); }, nullptr,
       c.anchor, MembershipError::notMember},
      {"an issuer holding only learning",
       [&] { auto s = s2; s.issuer = c.learner.device(); return resigned(s, c.learner.signingKey()); }, nullptr,
       c.anchor, MembershipError::notMember},
      {"a successor signed by the owner key instead of the issuer's",
       [&] { return resigned(s2, c.owner.ownerSigningKey()); }, nullptr, c.anchor, MembershipError::invalidSignature},
      {"a lower revision than the current", [&] { return root; }, &v2, c.anchor, MembershipError::rollback},
      {"a current membership of another anchor", [&] { return s2; }, &otherVerified, c.anchor,
       MembershipError::rollback},
      {"a fork below the current revision", [&] { return fork3; }, &v2, c.anchor, MembershipError::equivocation},
      {"a chain that starts above the current revision",
       [&] { return SignedMembership::successor(c.verified(c.root(5)), c.members(), c.owner); }, &v2, c.anchor,
       MembershipError::equivocation},
      {"a root of the current revision with other content",
       [&] { return SignedMembership::sign(group, c.owner.ownerID(), c.owner.ownerSigningKey(), 1, c.grown()); }, &v1,
       c.anchor, MembershipError::equivocation},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.name);
    const auto statement = item.statement();
    MembershipError expected = item.error;
    EXPECT_FAILURE(item.anchor.verify(statement, item.current), expected);
  }
  // An owner-signed root of a higher revision replaces a successor chain.
  EXPECT_EQ(c.verified(c.root(10), &v2).statement().revision, 10u);
  EXPECT_NO_THROW(c.verified(s3, &v2));
}

TEST(MembershipVerification, EveryCanonicalByteAndSignatureByteIsBound) {
  const Chain c;
  const auto v1 = c.verified(c.root());
  const auto s2 = SignedMembership::successor(v1, c.grown(), c.owner);
  using Field = std::function<Bytes*(SignedMembership&)>;
  std::vector<std::pair<std::string, Field>> fields{
      {"signature", [](auto& s) { return &s.signature; }},
      {"owner key", [](auto& s) { return &s.ownerPublic; }},
      {"parent", [](auto& s) { return &*s.parent; }},
  };
  for (std::size_t m = 0; m < s2.members.size(); ++m) {
    fields.push_back({"signing key " + std::to_string(m), [m](auto& s) { return &s.members[m].signingPublic; }});
    fields.push_back({"exchange key " + std::to_string(m), [m](auto& s) { return &s.members[m].exchangePublic; }});
  }
  for (const auto& [name, field] : fields) {
    auto probe = s2;
    for (std::size_t i = 0; i < field(probe)->size(); ++i) {
      auto tampered = s2;
      (*field(tampered))[i] ^= 0x01;
      EXPECT_ANY_THROW(c.anchor.verify(tampered, &v1)) << name << " byte " << i;
    }
  }
  // Identifiers, counters and permissions.
  const std::vector<std::pair<std::string, std::function<void(SignedMembership&)>>> changes{
      {"group", [](auto& s) { s.group = uuidOf(0xE); }},
      {"owner", [](auto& s) { s.ownerID = uuidOf(0xE); }},
      {"version", [](auto& s) { s.version = 1; }},
      {"revision and epoch", [](auto& s) { s.revision = s.epoch = 7; }},
      {"issuer", [&](auto& s) { s.issuer = c.learner.device(); }},
      {"a member's device", [](auto& s) { s.members[1].device = uuidOf(0xE); }},
      {"a member's permissions", [](auto& s) { s.members[1].permissions = DevicePermissions::all; }},
  };
  for (const auto& [name, change] : changes) {
    auto tampered = s2;
    change(tampered);
    EXPECT_ANY_THROW(c.anchor.verify(tampered, &v1)) << name;
  }
}

TEST(MembershipTrust, DomainsSelectTheirMembers) {
  const Chain c;
  const auto v = c.verified(c.root());
  const auto clipboard = v.trust(SyncDomain::clipboard);
  EXPECT_EQ(clipboard.group, group);
  EXPECT_EQ(clipboard.epoch, 1u);
  EXPECT_EQ(clipboard.members, (std::map<encoding::Uuid, Bytes>{
                                   {c.owner.device(), c.owner.signingKey().publicKey().raw()},
                                   {c.clipper.device(), c.clipper.signingKey().publicKey().raw()}}));
  const auto learning = v.trust(SyncDomain::learning);
  EXPECT_EQ(learning.members.size(), 2u);
  EXPECT_TRUE(learning.members.contains(c.learner.device()));
  EXPECT_FALSE(syncDomainFromRaw(0));
  EXPECT_FALSE(syncDomainFromRaw(3));
  EXPECT_EQ(syncDomainFromRaw(2), SyncDomain::clipboard);
}

TEST(MembershipSuccessor, Refusals) {
  const Chain c;
  const auto v1 = c.verified(c.root());
  EXPECT_FAILURE(SignedMembership::successor(v1, c.members(), c.clipper), MembershipError::notMember);
  EXPECT_FAILURE(SignedMembership::successor(v1, c.members(), c.newcomer), MembershipError::notMember);
  // An identity whose signing key is not the one its member entry lists.
  auto record = StoredDeviceIdentity{};
  record.device = c.owner.device();
  record.signingSeed = Bytes(32, 0x5A);
  record.ownerID = c.owner.ownerID();
  record.ownerSigningSeed = Bytes(c.owner.ownerSigningKey().seed().begin(), c.owner.ownerSigningKey().seed().end());
  record.exchangeSecret = Bytes(32, 1);
  record.storageKey = Bytes(32, 2);
  EXPECT_FAILURE(SignedMembership::successor(v1, c.members(), DeviceIdentity(record)), MembershipError::notMember);
  EXPECT_FAILURE(SignedMembership::successor(v1, {}, c.owner), MembershipError::malformed);

  // A chain whose history already holds 1,024 statements is frozen.
  const auto statement = testing::signedChain(group, c.owner, c.members(), 1024);
  const auto full = c.verified(statement);
  EXPECT_EQ(full.statement().history->size(), 1024u);
  EXPECT_FAILURE(SignedMembership::successor(full, c.members(), c.owner), MembershipError::malformed);
}

}  // namespace
}  // namespace quillix
