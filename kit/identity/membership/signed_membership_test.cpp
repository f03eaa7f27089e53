#include "kit/identity/membership/signed_membership.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "kit/identity/membership/membership_error.h"
#include "platform/encoding/hex.h"
#include "platform/json/json_error.h"
#include "testing/expect_failure.h"
#include "testing/identity_fixtures.h"

namespace quillix {
namespace {

using testing::uuidOf;

GroupMember fixedMember(unsigned n, DevicePermissions permissions) {
  return {uuidOf(n), Bytes(32, static_cast<std::uint8_t>(0x10 + n)), Bytes(32, static_cast<std::uint8_t>(0x20 + n)),
          permissions};
}

// A statement with fixed bytes everywhere; the signature is not looked at.
SignedMembership fixedRoot(std::vector<GroupMember> members) {
  SignedMembership statement;
  statement.group = uuidOf(0xA);
  statement.ownerID = uuidOf(0xB);
  statement.ownerPublic = Bytes(32, 0xCC);
  statement.revision = 1;
  statement.epoch = 1;
  statement.members = std::move(members);
  return statement;
}

SignedMembership fixedSuccessor() {
  SignedMembership statement = fixedRoot({fixedMember(3, DevicePermissions::clipboard), fixedMember(1, DevicePermissions::all),
                                          fixedMember(2, DevicePermissions::learning)});
  statement.version = 2;
  statement.revision = 2;
  statement.epoch = 2;
  statement.issuer = uuidOf(1);
  statement.parent = Bytes(32, 0xEE);
  statement.history = std::vector<SignedMembership>{fixedRoot({fixedMember(1, DevicePermissions::all)})};
  return statement;
}

std::string repeated(const char* byte, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += byte;
  return out;
}

std::string memberHex(unsigned n, const char* permissions) {
  char signing[3], exchange[3];
  std::snprintf(signing, sizeof signing, "%02x", 0x10 + n);
  std::snprintf(exchange, sizeof exchange, "%02x", 0x20 + n);
  return testing::uuidHexOf(n) + repeated(signing, 32) + repeated(exchange, 32) + permissions;
}

const std::string labelHex = "5175696c6c69782f6d656d626572736869702f763100";  // "Quillix/membership/v1\0"

TEST(SignedMembership, CanonicalGoldenBytes) {
  const auto root = fixedRoot({fixedMember(2, DevicePermissions::clipboard), fixedMember(1, DevicePermissions::all)});
  const std::string rootHex = labelHex + "01" + testing::uuidHexOf(0xA) + testing::uuidHexOf(0xB) + repeated("cc", 32) + "0000000000000001" +
                              "0000000000000001" + "02" + memberHex(1, "03") + memberHex(2, "02");
  const Bytes rootBytes = root.canonical();
  EXPECT_EQ(rootBytes.size(), 266u);
  EXPECT_EQ(encoding::hex(rootBytes), rootHex);

  const auto successor = fixedSuccessor();
  const std::string successorHex = labelHex + "02" + testing::uuidHexOf(0xA) + testing::uuidHexOf(0xB) + repeated("cc", 32) +
                                   "0000000000000002" + "0000000000000002" + "03" + memberHex(1, "03") +
                                   memberHex(2, "01") + memberHex(3, "02") + testing::uuidHexOf(1) + repeated("ee", 32);
  const Bytes successorBytes = successor.canonical();
  EXPECT_EQ(successorBytes.size(), 395u);
  EXPECT_EQ(encoding::hex(successorBytes), successorHex);

  auto shuffled = successor;
  std::reverse(shuffled.members.begin(), shuffled.members.end());
  EXPECT_EQ(shuffled.canonical(), successorBytes);
}

TEST(SignedMembership, CanonicalRefusals) {
  std::vector<GroupMember> many;
  for (unsigned i = 1; i <= 65; ++i) {
    many.push_back({uuidOf(i), Bytes(32, 0), Bytes(32, 0), DevicePermissions::learning});
    many.back().signingPublic[0] = static_cast<std::uint8_t>(i);
    many.back().exchangePublic[0] = static_cast<std::uint8_t>(i);
  }
  struct Case {
    std::string name;
    std::function<void(SignedMembership&)> change;
    bool valid;
  };
  const std::vector<Case> cases{
      {"as made", [](auto&) {}, true},
      {"version 0", [](auto& s) { s.version = 0; }, false},
      {"version 3", [](auto& s) { s.version = 3; }, false},
      {"revision 0", [](auto& s) { s.revision = s.epoch = 0; }, false},
      {"epoch above the revision", [](auto& s) { s.epoch = s.revision + 1; }, false},
      {"31-byte owner key", [](auto& s) { s.ownerPublic.pop_back(); }, false},
      {"no members", [](auto& s) { s.members.clear(); }, false},
      {"64 members", [&](auto& s) { s.members.assign(many.begin(), many.begin() + 64); }, true},
      {"65 members", [&](auto& s) { s.members = many; }, false},
      {"one device twice", [](auto& s) { s.members[1].device = s.members[0].device; }, false},
      {"one signing key twice", [](auto& s) { s.members[1].signingPublic = s.members[0].signingPublic; }, false},
      {"one exchange key twice", [](auto& s) { s.members[1].exchangePublic = s.members[0].exchangePublic; }, false},
      {"permissions 0", [](auto& s) { s.members[0].permissions = DevicePermissions(0); }, false},
      {"permissions 4", [](auto& s) { s.members[0].permissions = DevicePermissions(4); }, false},
      {"31-byte signing key of the fourth sorted member", [](auto& s) { s.members[0].signingPublic.pop_back(); }, false},
      {"33-byte exchange key", [](auto& s) { s.members[2].exchangePublic.push_back(0); }, false},
      {"root with an issuer", [](auto& s) { s.issuer = uuidOf(1); }, false},
      {"root with a parent", [](auto& s) { s.parent = Bytes(32, 1); }, false},
      {"root with an empty history", [](auto& s) { s.history.emplace(); }, false},
      {"successor without an issuer", [](auto& s) { s.version = 2; s.parent = Bytes(32, 1); }, false},
      {"successor without a parent", [](auto& s) { s.version = 2; s.issuer = uuidOf(1); }, false},
      {"successor with a 31-byte parent", [](auto& s) { s.version = 2; s.issuer = uuidOf(1); s.parent = Bytes(31, 1); }, false},
      {"successor without history", [](auto& s) { s.version = 2; s.issuer = uuidOf(1); s.parent = Bytes(32, 1); }, true},
  };
  // Members given out of order: the one with the highest identifier sorts fourth.
  const auto base = fixedRoot({fixedMember(4, DevicePermissions::all), fixedMember(1, DevicePermissions::learning),
                               fixedMember(3, DevicePermissions::clipboard), fixedMember(2, DevicePermissions::all)});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto statement = base;
    c.change(statement);
    if (c.valid) {
      EXPECT_NO_THROW(statement.canonical());
    } else {
      EXPECT_FAILURE(statement.canonical(), MembershipError::malformed);
      EXPECT_FAILURE(statement.encoded(), MembershipError::malformed);
    }
  }
}

TEST(SignedMembership, JsonForm) {
  const auto successor = fixedSuccessor();
  const std::string text = textOf(successor.encoded());
  std::vector<std::string> keys;
  const auto parsed = json::parse(text);
  for (const auto& [key, value] : parsed.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"epoch", "group", "history", "issuer", "members", "ownerID", "ownerPublic",
                                            "parent", "revision", "signature", "version"}));
  EXPECT_NE(text.find(R"("issuer":"00000000-0000-4000-8000-000000000001")"), std::string::npos);
  EXPECT_NE(text.find(R"({"device":"00000000-0000-4000-8000-000000000001","exchangePublic":"ISEhISEhISEhISEhISEhISEhISEhISEhISEhISEhISE=","permissions":3,)"), std::string::npos);
  EXPECT_NE(text.find(R"("signature":"")"), std::string::npos);
  const auto decoded = SignedMembership::decode(viewOf(text));
  EXPECT_EQ(decoded.canonical(), successor.canonical());
  EXPECT_EQ(decoded.members, successor.members);
  ASSERT_TRUE(decoded.history);
  EXPECT_EQ(decoded.history->at(0).canonical(), successor.history->at(0).canonical());

  const auto root = fixedRoot({fixedMember(1, DevicePermissions::all)});
  const std::string rootText = textOf(root.encoded());
  EXPECT_EQ(rootText.find("history"), std::string::npos);
  EXPECT_EQ(rootText.find("issuer"), std::string::npos);
  auto withHistory = json::parse(rootText);
  withHistory["history"] = json::Value::array();
  EXPECT_FAILURE(SignedMembership::decode(viewOf(json::write(withHistory))), MembershipError::malformed);
  auto unsorted = json::parse(rootText);
  unsorted.erase("signature");
  EXPECT_FAILURE(SignedMembership::decode(viewOf(json::write(unsorted))), json::JsonError::missingKey);

  // The size cap comes before parsing; the cap itself is parsed.
  std::string padded = rootText;
  padded.resize(SignedMembership::maximumEncodedBytes, ' ');
  EXPECT_EQ(SignedMembership::decode(viewOf(padded)).canonical(), root.canonical());
  padded.push_back(' ');
  EXPECT_FAILURE(SignedMembership::decode(viewOf(padded)), MembershipError::malformed);
  EXPECT_FAILURE(SignedMembership::decode(viewOf(std::string(SignedMembership::maximumEncodedBytes + 1, '{'))),
                 MembershipError::malformed);
  EXPECT_FAILURE(SignedMembership::decode(viewOf(std::string(SignedMembership::maximumEncodedBytes, '{'))),
                 json::JsonError::malformed);
}

TEST(SignedMembership, SigningKeysAndAuthorization) {
  const auto owner = testing::fixedIdentity(1);
  const auto device = testing::fixedIdentity(2);
  const auto stranger = testing::fixedIdentity(3, 2);
  const auto root = SignedMembership::sign(uuidOf(0xA), owner.ownerID(), owner.ownerSigningKey(), 1,
                                           {GroupMember(owner, DevicePermissions::all),
                                            GroupMember(device, DevicePermissions::learning)});
  EXPECT_EQ(root.authorizationPublic(), owner.ownerSigningKey().publicKey().raw());
  EXPECT_EQ(root.signingKey(owner).publicKey(), owner.ownerSigningKey().publicKey());
  EXPECT_FAILURE(root.signingKey(stranger), MembershipError::wrongOwner);
  EXPECT_TRUE(owner.ownerSigningKey().publicKey().isValidSignature(root.signature, root.canonical()));

  auto successor = root;
  successor.version = 2;
  successor.revision = successor.epoch = 2;
  successor.parent = Bytes(32, 1);
  successor.history = std::vector<SignedMembership>{root};
  successor.issuer = owner.device();
  EXPECT_EQ(successor.authorizationPublic(), owner.signingKey().publicKey().raw());
  EXPECT_EQ(successor.signingKey(owner).publicKey(), owner.signingKey().publicKey());
  EXPECT_FAILURE(successor.signingKey(device), MembershipError::notMember);
  successor.issuer = device.device();
  EXPECT_FAILURE(successor.authorizationPublic(), MembershipError::notMember);  // holds only learning
  EXPECT_FAILURE(successor.signingKey(device), MembershipError::notMember);
  successor.issuer = uuidOf(0x77);
  EXPECT_FAILURE(successor.authorizationPublic(), MembershipError::notMember);
  successor.issuer.reset();
  EXPECT_FAILURE(successor.authorizationPublic(), MembershipError::notMember);
  successor.issuer = owner.device();
  successor.history->clear();
  EXPECT_FAILURE(successor.authorizationPublic(), MembershipError::notMember);

  EXPECT_FAILURE(SignedMembership::sign(uuidOf(0xA), owner.ownerID(), owner.ownerSigningKey(), 0,
                                        {GroupMember(owner, DevicePermissions::all)}),
                 MembershipError::malformed);
}

TEST(DevicePermissions, SetOperations) {
  DevicePermissions permissions{DevicePermissions::learning};
  EXPECT_FALSE(permissions.contains(DevicePermissions::clipboard));
  permissions.insert(DevicePermissions::clipboard);
  EXPECT_EQ(permissions, DevicePermissions::all);
  EXPECT_EQ((DevicePermissions{DevicePermissions::learning, DevicePermissions::clipboard}), DevicePermissions::all);
  permissions.remove(DevicePermissions::learning);
  EXPECT_EQ(permissions, DevicePermissions::clipboard);
  EXPECT_EQ(DevicePermissions::all.intersection(DevicePermissions::learning), DevicePermissions::learning);
  EXPECT_TRUE(DevicePermissions().isEmpty());
  EXPECT_EQ(GroupMember::fromJson(json::parse(R"({"device":"00000000-0000-4000-8000-000000000001",)"
                                              R"("signingPublic":"","exchangePublic":"","permissions":255})"))
                .permissions.rawValue,
            255);
}

}  // namespace
}  // namespace quillix
