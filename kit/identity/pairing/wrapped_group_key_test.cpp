#include "kit/identity/pairing/wrapped_group_key.h"

#include <gtest/gtest.h>

#include <functional>

#include "kit/identity/membership/membership_error.h"
#include "kit/identity/pairing/pairing_error.h"
#include "platform/crypto/crypto_error.h"
#include "platform/crypto/sha256.h"
#include "platform/encoding/hex.h"
#include "platform/json/json_error.h"
#include "testing/expect_failure.h"
#include "testing/identity_fixtures.h"

namespace quillix {
namespace {

using testing::uuidOf;

constexpr std::uint64_t now = 1'800'000'000;
const Bytes zeroContext(32, 0);
const Bytes pairingContext(32, 0xC0);

Bytes keyBytes(const crypto::SymmetricKey& key) { return Bytes(key.bytes().begin(), key.bytes().end()); }

// A group of owner device 1 and member device 2, with a fixed key.
struct Group {
  DeviceIdentity owner = testing::fixedIdentity(1);
  DeviceIdentity member = testing::fixedIdentity(2, 2);
  SignedMembership statement = SignedMembership::sign(
      uuidOf(0xA), owner.ownerID(), owner.ownerSigningKey(), 1,
      {GroupMember(owner, DevicePermissions::all), GroupMember(member, DevicePermissions::clipboard)});
  MembershipAnchor anchor{statement.group, statement.ownerID, statement.ownerPublic};
  GroupSetup setup{anchor.verify(statement), crypto::SymmetricKey(Bytes(32, 0x42))};

  SealedGroupKey seal(ByteView context = pairingContext, std::uint64_t issuedAt = now, std::uint64_t lifetime = 600) const {
    return WrappedGroupKey::seal(setup, member.device(), context, owner, issuedAt, issuedAt + lifetime);
  }
  OpenedGroupKey inspect(const WrappedGroupKey& package, std::uint64_t at = now, const MembershipAnchor* expected = nullptr,
                         ByteView context = pairingContext) const {
    return package.inspect(member, context, at, expected);
  }
};

WrappedGroupKey fixedPackage(const Group& g) {
  WrappedGroupKey package;
  package.recipient = g.member.device();
  package.ephemeralPublic = Bytes(32, 0x51);
  package.context = pairingContext;
  package.membership = g.statement;
  package.issuedAt = 1000;
  package.expiresAt = 1600;
  return package;
}

TEST(WrappedGroupKey, GoldenHeader) {
  const Group g;
  auto package = fixedPackage(g);
  const Bytes header = package.header();
  EXPECT_EQ(header.size(), 191u);
  EXPECT_EQ(encoding::hex(header),
            "5175696c6c69782f777261707065642d67726f75702d6b65792f763100" "01" "01" + testing::uuidHexOf(0x102) +
                encoding::hex(g.member.exchangeKey().publicKey().raw()) + "5151515151515151515151515151515151515151515151515151515151515151" +
                "c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0" +
                encoding::hex(crypto::sha256(g.statement.canonical())) + "00000000000003e8" "0000000000000640");

  // The statement's signature is not in the header.
  auto unsigned_ = package;
  unsigned_.membership.signature.clear();
  EXPECT_EQ(unsigned_.header(), header);
  // Nor are the sealed key and the signature.
  package.sealedKey.assign(60, 1);
  package.signature.assign(64, 2);
  EXPECT_EQ(package.header(), header);

  auto rotation = fixedPackage(g);
  rotation.purpose = WrappedKeyPurpose::rotation;
  rotation.context = zeroContext;
  EXPECT_EQ(encoding::hex(rotation.header()).substr(58, 4), "0102");
}

// Independent vectors: openssl kdf -keylen 32 -kdfopt digest:SHA256 -kdfopt hexkey:<secret>
//   -kdfopt hexsalt:<SHA-256 of 191 bytes 0xab> -kdfopt hexinfo:<label>00 HKDF
TEST(WrappedGroupKey, ConfirmationCodeAndWrappingKeyVectors) {
  struct Case {
    std::uint8_t secretByte;
    std::string code;
    std::string wrappingKey;
  };
  const std::vector<Case> cases{
      {0x11, "805510", "5408d943c4b2d1a8c9108c9e3d5c4f5fab12f33bc1e2584c794605ffff833f91"},
      {0x1a, "157683", "56f359613694cc397b9e74025baa560c50be58d48c3473f8a2d049313b65b59b"},
      // 0x54c37726 = 1,422,096,166: the remainder keeps its leading zero.
      {0x2e, "096166", ""},
  };
  const Bytes header(191, 0xAB);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const crypto::SymmetricKey secret(Bytes(32, c.secretByte));
    EXPECT_EQ(WrappedGroupKey::confirmationCode(secret, header), c.code);
    if (!c.wrappingKey.empty()) {
      EXPECT_EQ(encoding::hex(keyBytes(WrappedGroupKey::wrappingKey(secret, header))), c.wrappingKey);
    }
  }
}

TEST(WrappedGroupKey, HeaderRules) {
  const Group g;
  struct Case {
    std::string name;
    std::function<void(WrappedGroupKey&)> change;
    std::optional<PairingError> error;
  };
  auto lifetime = [](WrappedKeyPurpose purpose, std::uint64_t seconds) {
    return [=](WrappedGroupKey& p) {
      p.purpose = purpose;
      if (purpose == WrappedKeyPurpose::rotation) p.context = zeroContext;
      p.expiresAt = p.issuedAt + seconds;
    };
  };
  const auto max = std::numeric_limits<std::uint64_t>::max();
  const std::vector<Case> cases{
      {"pairing for 600 s", lifetime(WrappedKeyPurpose::pairing, 600), std::nullopt},
      {"pairing for 601 s", lifetime(WrappedKeyPurpose::pairing, 601), PairingError::malformed},
      {"rotation for 30 days", lifetime(WrappedKeyPurpose::rotation, 2'592'000), std::nullopt},
      {"rotation for 30 days and 1 s", lifetime(WrappedKeyPurpose::rotation, 2'592'001), PairingError::malformed},
      {"issued when it expires", lifetime(WrappedKeyPurpose::pairing, 0), PairingError::malformed},
      {"expiring before it is issued", [](auto& p) { p.expiresAt = p.issuedAt - 1; }, PairingError::malformed},
      {"at the largest time", [=](auto& p) { p.issuedAt = max - 600; p.expiresAt = max; }, std::nullopt},
      {"pairing with a zero context", [](auto& p) { p.context = zeroContext; }, PairingError::malformed},
      {"rotation with a pairing context", [](auto& p) { p.purpose = WrappedKeyPurpose::rotation; }, PairingError::malformed},
      {"rotation with one non-zero byte", [](auto& p) { p.purpose = WrappedKeyPurpose::rotation; p.context = zeroContext; p.context[31] = 1; }, PairingError::malformed},
      {"unknown purpose", [](auto& p) { p.purpose = static_cast<WrappedKeyPurpose>(3); }, PairingError::malformed},
      {"version 2", [](auto& p) { p.version = 2; }, PairingError::malformed},
      {"31-byte one-time key", [](auto& p) { p.ephemeralPublic.pop_back(); }, PairingError::malformed},
      {"33-byte context", [](auto& p) { p.context.push_back(1); }, PairingError::malformed},
      {"recipient not listed", [](auto& p) { p.recipient = uuidOf(0x777); }, PairingError::wrongRecipient},
      // The shape is checked before the recipient is looked up.
      {"unlisted and too long", [](auto& p) { p.recipient = uuidOf(0x777); p.expiresAt += 1; }, PairingError::malformed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto package = fixedPackage(g);
    c.change(package);
    if (!c.error) {
      EXPECT_NO_THROW(package.header());
      EXPECT_NO_THROW(package.encoded());
    } else {
      PairingError error = *c.error;
      EXPECT_FAILURE(package.header(), error);
      EXPECT_FAILURE(package.encoded(), error);
    }
  }
  auto badStatement = fixedPackage(g);
  badStatement.membership.members[1].exchangePublic.pop_back();
  EXPECT_FAILURE(badStatement.header(), MembershipError::malformed);
}

TEST(WrappedGroupKey, SealAndInspect) {
  const Group g;
  const auto sealed = g.seal();
  const auto& package = sealed.package;
  EXPECT_EQ(package.purpose, WrappedKeyPurpose::pairing);
  EXPECT_EQ(package.sealedKey.size(), 60u);
  const auto opened = g.inspect(package);
  EXPECT_EQ(keyBytes(opened.group.key()), Bytes(32, 0x42));
  EXPECT_EQ(opened.group.membership().digest(), g.setup.membership().digest());
  EXPECT_EQ(opened.code, sealed.confirmationCode);
  EXPECT_EQ(opened.code.size(), 6u);
  EXPECT_EQ(g.inspect(package, now, &g.anchor).code, sealed.confirmationCode);

  // A zero context always gives a rotation package, whatever else is asked.
  const auto rotation = g.seal(zeroContext, now, 2'592'000).package;
  EXPECT_EQ(rotation.purpose, WrappedKeyPurpose::rotation);
  EXPECT_FAILURE(g.seal(zeroContext, now, 2'592'001), PairingError::malformed);
  EXPECT_FAILURE(g.seal(pairingContext, now, 601), PairingError::malformed);
  EXPECT_FAILURE(g.seal(Bytes(31, 1)), PairingError::malformed);
  EXPECT_FAILURE(WrappedGroupKey::seal(g.setup, uuidOf(0x777), pairingContext, g.owner, now, now + 600),
                 MembershipError::notMember);
  // Only the statement's signer seals: the owner key for a root.
  EXPECT_FAILURE(WrappedGroupKey::seal(g.setup, g.member.device(), pairingContext, g.member, now, now + 600),
                 MembershipError::wrongOwner);
  const GroupSetup shortKey(g.setup.membership(), crypto::SymmetricKey(Bytes(16, 1)));
  EXPECT_FAILURE(WrappedGroupKey::seal(shortKey, g.member.device(), pairingContext, g.owner, now, now + 600),
                 MembershipError::malformed);
  // Fresh one-time keys and nonces each time.
  const auto again = g.seal();
  EXPECT_NE(again.package.ephemeralPublic, package.ephemeralPublic);
  EXPECT_NE(again.package.sealedKey, package.sealedKey);
}

TEST(WrappedGroupKey, InspectRefusals) {
  const Group g;
  const auto package = g.seal().package;

  for (std::size_t size : {59u, 61u}) {
    // Before any other check, even of time and header.
    auto changed = package;
    changed.sealedKey.resize(size);
    changed.version = 2;
    EXPECT_FAILURE(g.inspect(changed, changed.expiresAt + 1), PairingError::wrongRecipient);
  }
  EXPECT_FAILURE(package.inspect(g.owner, pairingContext, now), PairingError::wrongRecipient);
  EXPECT_FAILURE(g.inspect(package, now, nullptr, Bytes(32, 0xC1)), PairingError::wrongRecipient);

  // Time: refused from expiresAt on, and more than 300 s before issuedAt.
  EXPECT_NO_THROW(g.inspect(package, package.expiresAt - 1));
  EXPECT_FAILURE(g.inspect(package, package.expiresAt), PairingError::expired);
  EXPECT_NO_THROW(g.inspect(package, now - 300));
  EXPECT_FAILURE(g.inspect(package, now - 301), PairingError::expired);
  const auto max = std::numeric_limits<std::uint64_t>::max();
  const auto late = g.seal(pairingContext, max - 600, 600).package;
  EXPECT_NO_THROW(g.inspect(late, max - 900));
  EXPECT_FAILURE(g.inspect(late, max - 901), PairingError::expired);
  EXPECT_FAILURE(g.inspect(late, max), PairingError::expired);

  // An anchor of another group or owner.
  for (auto change : std::vector<std::function<void(MembershipAnchor&)>>{
           [](auto& a) { a.group = uuidOf(0xB); }, [](auto& a) { a.ownerID = uuidOf(0xB); },
           [](auto& a) { a.ownerPublic[0] ^= 1; }}) {
    auto other = g.anchor;
    change(other);
    EXPECT_FAILURE(g.inspect(package, now, &other), MembershipError::wrongOwner);
  }
  // Without an anchor the statement is still verified against the one it names.
  auto otherOwner = package;
  otherOwner.membership.ownerPublic = testing::fixedIdentity(3, 3).ownerSigningKey().publicKey().raw();
  EXPECT_FAILURE(g.inspect(otherOwner), MembershipError::invalidSignature);

  // The statement lists other keys for this device.
  Group relisted;
  relisted.statement = SignedMembership::sign(
      uuidOf(0xA), relisted.owner.ownerID(), relisted.owner.ownerSigningKey(), 1,
      {GroupMember(relisted.owner, DevicePermissions::all),
       GroupMember(relisted.member.device(), relisted.member.signingKey().publicKey().raw(),
                   testing::fixedIdentity(3).exchangeKey().publicKey().raw(), DevicePermissions::all)});
  relisted.setup = GroupSetup(relisted.anchor.verify(relisted.statement), crypto::SymmetricKey(Bytes(32, 1)));
  EXPECT_FAILURE(relisted.inspect(relisted.seal().package), PairingError::wrongRecipient);

  auto noSignature = package;
  noSignature.signature.pop_back();
  EXPECT_FAILURE(g.inspect(noSignature), PairingError::invalidSignature);
  // A package signed by a member that may not sign this statement.
  auto memberSigned = package;
  Bytes signedBytes = package.header();
  signedBytes.insert(signedBytes.end(), package.sealedKey.begin(), package.sealedKey.end());
  memberSigned.signature = g.member.signingKey().sign(signedBytes);
  EXPECT_FAILURE(g.inspect(memberSigned), PairingError::invalidSignature);

  // A newer current membership: the package's statement is a rollback.
  const auto newer = g.setup.changingMembers(g.statement.members, g.owner);
  EXPECT_FAILURE(package.inspect(g.member, pairingContext, now, &g.anchor, &newer.membership()), MembershipError::rollback);
}

TEST(WrappedGroupKey, AnySingleByteChangedIsRefused) {
  const Group g;
  const auto package = g.seal().package;
  ASSERT_NO_THROW(g.inspect(package));

  struct Field {
    std::string name;
    std::function<std::uint8_t*(WrappedGroupKey&, std::size_t)> byte;
    std::size_t size;
  };
  auto ofBytes = [](Bytes WrappedGroupKey::*field) {
    return [=](WrappedGroupKey& p, std::size_t i) { return &(p.*field)[i]; };
  };
  auto ofInteger = [](std::uint64_t WrappedGroupKey::*field) {
    return [=](WrappedGroupKey& p, std::size_t i) { return reinterpret_cast<std::uint8_t*>(&(p.*field)) + i; };
  };
  const std::vector<Field> fields{
      {"version", [](auto& p, std::size_t) { return &p.version; }, 1},
      {"purpose", [](auto& p, std::size_t) { return reinterpret_cast<std::uint8_t*>(&p.purpose); }, 1},
      {"recipient", [](auto& p, std::size_t i) { return const_cast<std::uint8_t*>(&p.recipient.raw()[i]); }, 16},
      {"listed exchange key", [](auto& p, std::size_t i) { return &p.membership.members[1].exchangePublic[i]; }, 32},
      {"one-time key", ofBytes(&WrappedGroupKey::ephemeralPublic), 32},
      {"context", ofBytes(&WrappedGroupKey::context), 32},
      {"issuedAt", ofInteger(&WrappedGroupKey::issuedAt), 8},
      {"expiresAt", ofInteger(&WrappedGroupKey::expiresAt), 8},
      {"sealed key", ofBytes(&WrappedGroupKey::sealedKey), 60},
      {"signature", ofBytes(&WrappedGroupKey::signature), 64},
  };
  for (const auto& field : fields) {
    for (std::size_t i = 0; i < field.size; ++i) {
      SCOPED_TRACE(field.name + " byte " + std::to_string(i));
      auto changed = package;
      *field.byte(changed, i) ^= 0x01;
      // The context changes with the caller's expectation too, so a changed
      // context is also tried where it is the one expected.
      EXPECT_ANY_THROW(g.inspect(changed));
      if (field.name == "context") {
        EXPECT_ANY_THROW(g.inspect(changed, now, nullptr, changed.context));
      }
    }
  }
}

TEST(WrappedGroupKey, JsonForm) {
  const Group g;
  const auto package = g.seal().package;
  const Bytes wire = package.encoded();
  const auto parsed = json::parse(wire);
  EXPECT_EQ(parsed["purpose"], 1);
  EXPECT_EQ(parsed["recipient"], g.member.device().text());
  const auto decoded = WrappedGroupKey::decode(wire);
  EXPECT_EQ(decoded.encoded(), wire);
  EXPECT_EQ(keyBytes(g.inspect(decoded).group.key()), Bytes(32, 0x42));

  auto template_ = package;
  template_.sealedKey.clear();
  template_.membership.signature.clear();
  EXPECT_EQ(json::parse(template_.encoded())["sealedKey"], "");

  std::string padded = textOf(wire);
  padded.resize(WrappedGroupKey::maximumEncodedBytes, ' ');
  EXPECT_NO_THROW(WrappedGroupKey::decode(viewOf(padded)));
  padded.push_back(' ');
  EXPECT_FAILURE(WrappedGroupKey::decode(viewOf(padded)), PairingError::malformed);

  for (int purpose : {0, 3}) {
    auto changed = parsed;
    changed["purpose"] = purpose;
    EXPECT_FAILURE(WrappedGroupKey::decode(viewOf(json::write(changed))), json::JsonError::invalidValue);
  }
  auto missing = parsed;
  missing.erase("signature");
  EXPECT_FAILURE(WrappedGroupKey::decode(viewOf(json::write(missing))), json::JsonError::missingKey);
  auto longLived = parsed;
  longLived["expiresAt"] = package.issuedAt + 601;
  EXPECT_FAILURE(WrappedGroupKey::decode(viewOf(json::write(longLived))), PairingError::malformed);
  auto stranger = parsed;
  stranger["recipient"] = uuidOf(0x777).text();
  EXPECT_FAILURE(WrappedGroupKey::decode(viewOf(json::write(stranger))), PairingError::wrongRecipient);
}

TEST(GroupSetup, CreateAndChangeMembers) {
  const auto owner = testing::fixedIdentity(1);
  const auto setup = GroupSetup::create(owner);
  const auto& statement = setup.membership().statement();
  EXPECT_EQ(statement.version, 1);
  EXPECT_EQ(statement.revision, 1u);
  EXPECT_EQ(statement.members, std::vector<GroupMember>{GroupMember(owner, DevicePermissions::all)});
  EXPECT_EQ(setup.key().bitCount(), 256u);
  EXPECT_NE(GroupSetup::create(owner).membership().anchor().group, setup.membership().anchor().group);

  const std::vector<GroupMember> members{GroupMember(owner, DevicePermissions::all),
                                         GroupMember(testing::fixedIdentity(2), DevicePermissions::learning)};
  const auto first = setup.changingMembers(members, owner);
  const auto second = setup.changingMembers(members, owner);
  EXPECT_EQ(first.membership().statement().revision, 2u);
  EXPECT_EQ(first.membership().anchor(), setup.membership().anchor());
  EXPECT_NE(keyBytes(first.key()), keyBytes(second.key()));
  EXPECT_NE(keyBytes(first.key()), keyBytes(setup.key()));
  EXPECT_FAILURE(first.changingMembers(members, testing::fixedIdentity(2)), MembershipError::notMember);
}

TEST(WrappedGroupKey, OpenRotation) {
  const Group g;
  const auto next = g.setup.changingMembers(g.statement.members, g.owner);
  const auto rotation =
      WrappedGroupKey::seal(next, g.member.device(), zeroContext, g.owner, now, now + 2'592'000).package;
  const auto opened = rotation.openRotation(g.member, g.setup.membership(), now);
  EXPECT_EQ(keyBytes(opened.key()), keyBytes(next.key()));
  EXPECT_EQ(opened.membership().digest(), next.membership().digest());
  // Older than what this device holds.
  const auto later = next.changingMembers(g.statement.members, g.owner);
  EXPECT_FAILURE(rotation.openRotation(g.member, later.membership(), now), MembershipError::rollback);
  EXPECT_FAILURE(g.seal().package.openRotation(g.member, g.setup.membership(), now), PairingError::malformed);
}

}  // namespace
}  // namespace quillix
