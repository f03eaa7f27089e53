#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "kit/identity/membership/membership_error.h"
#include "kit/learning/input_data_error.h"
#include "kit/learningsync/recent_learning_envelope.h"
#include "kit/learningsync/recent_learning_sync_error.h"
#include "platform/crypto/aead.h"
#include "platform/crypto/crypto_error.h"
#include "platform/encoding/hex.h"
#include "platform/json/json_error.h"
#include "testing/expect_failure.h"
#include "testing/identity_fixtures.h"
#include "testing/learning_sync_fixtures.h"

namespace quillix {
namespace {

using testing::fixedIdentity;
using testing::uuidOf;

constexpr std::uint64_t kNow = 1'800'000'000;
constexpr std::uint64_t kWeek = 604'800;

// The envelope key of group …A1, epoch 1, device 1 with its key, under a group
// key of 32 bytes 0x5A, as an HMAC-SHA256 implementation outside this code gives it.
constexpr const char* kFixedEnvelopeKey = "9879001638ea9c5b235a2a61ee6bba8bc8ff5221c756cc9a755dd421405d1183";

Bytes signedPart(const RecentLearningEnvelope& envelope) {
  Bytes out = envelope.header();
  out.insert(out.end(), envelope.sealed.begin(), envelope.sealed.end());
  return out;
}

class RecentLearningEnvelopeTest : public ::testing::Test {
 protected:
  DeviceIdentity a = fixedIdentity(1);
  DeviceIdentity b = fixedIdentity(2);
  DeviceIdentity c = fixedIdentity(3);
  DeviceIdentity d = fixedIdentity(4);
  GroupSetup first = GroupSetup::create(a).changingMembers(
      {GroupMember(a, DevicePermissions::all), GroupMember(b, DevicePermissions::learning),
       GroupMember(c, DevicePermissions::all), GroupMember(d, DevicePermissions::all)},
      a);
  // After a change: c keeps only the clipboard, d has left.
  GroupSetup later = first.changingMembers(
      {GroupMember(a, DevicePermissions::all), GroupMember(b, DevicePermissions::learning),
       GroupMember(c, DevicePermissions::clipboard)},
      a);
  RecentLearningPolicy policy = testing::recencyPolicyAt(kNow);
  Bytes archive = testing::smallRecencyArchive(policy.referenceDay());
};

TEST_F(RecentLearningEnvelopeTest, HeaderAndKeyFollowTheirLayouts) {
  const GroupSetup fixed =
      testing::fixedGroupSetup(uuidOf(0xA1), a, {}, crypto::SymmetricKey(Bytes(32, 0x5A)));
  RecentLearningEnvelope envelope = RecentLearningEnvelope::seal(archive, fixed, a, 1000, policy);
  envelope.event = uuidOf(0xE1);
  const std::string expected =
      "5175696c6c69782f726563656e742d6c6561726e696e672d656e76656c6f70652f7631"  // the label
      "00"
      "01"                                // version
      "000000000000400080000000000000a1"  // group
      "00000000000040008000000000000101"  // sender
      "000000000000400080000000000000e1"  // event
      "0000000000000001"                  // epoch
      "00000000000003e8"                  // issuedAt 1000
      "0000000000093e68";                 // expiresAt 1000 + 604,800
  EXPECT_EQ(encoding::hex(envelope.header()), expected);
  EXPECT_EQ(envelope.header().size(), 109u);

  // Sealed before the event was replaced: open the box with the header it was sealed under.
  const RecentLearningEnvelope sealed = RecentLearningEnvelope::seal(archive, fixed, a, 1000, policy);
  const crypto::SymmetricKey key(encoding::fromHex(kFixedEnvelopeKey));
  EXPECT_EQ(crypto::chaChaPoly::open(key, sealed.sealed, sealed.header()), archive);
}

TEST_F(RecentLearningEnvelopeTest, SealsForTheGroupAndOpensToTheSameBytes) {
  const RecentLearningEnvelope one = RecentLearningEnvelope::seal(archive, first, b, kNow, policy);
  const RecentLearningEnvelope two = RecentLearningEnvelope::seal(archive, first, b, kNow, policy);
  const auto& statement = first.membership().statement();
  EXPECT_EQ(one.version, 1);
  EXPECT_EQ(one.group, statement.group);
  EXPECT_EQ(one.epoch, statement.epoch);
  EXPECT_EQ(one.sender, b.device());
  EXPECT_EQ(one.issuedAt, kNow);
  EXPECT_EQ(one.expiresAt - one.issuedAt, kWeek);
  EXPECT_EQ(one.sealed.size(), archive.size() + 28);
  EXPECT_TRUE(b.signingKey().publicKey().isValidSignature(one.signature, signedPart(one)));
  EXPECT_EQ(one.open(first, kNow, policy), archive);

  EXPECT_NE(one.event, two.event);
  EXPECT_NE(Bytes(one.sealed.begin(), one.sealed.begin() + 12), Bytes(two.sealed.begin(), two.sealed.begin() + 12));
  EXPECT_NE(one.sealed, two.sealed);

  EXPECT_EQ(RecentLearningEnvelope::fromJson(json::parse(json::write(one.toJson()))), one);
  EXPECT_EQ(one.toJson()["sender"], b.device().text());
  json::Value withoutSealed = one.toJson();
  withoutSealed.erase("sealed");
  EXPECT_FAILURE(RecentLearningEnvelope::fromJson(withoutSealed), json::JsonError::missingKey);
}

TEST_F(RecentLearningEnvelopeTest, HeaderRules) {
  const RecentLearningEnvelope sealed = RecentLearningEnvelope::seal(archive, first, a, kNow, policy);
  struct Case {
    const char* name;
    std::function<void(RecentLearningEnvelope&)> change;
    bool passes;
  };
  const Case cases[] = {
      {"as sealed", [](auto&) {}, true},
      {"lifetime 604,801", [](auto& e) { e.expiresAt = e.issuedAt + kWeek + 1; }, false},
      {"lifetime 1", [](auto& e) { e.expiresAt = e.issuedAt + 1; }, true},
      {"issued at expiry", [](auto& e) { e.expiresAt = e.issuedAt; }, false},
      {"issued after expiry", [](auto& e) { e.issuedAt = e.expiresAt + 1; }, false},
      {"epoch 0", [](auto& e) { e.epoch = 0; }, false},
      {"version 2", [](auto& e) { e.version = 2; }, false},
      {"box of 2,097,180 bytes", [](auto& e) { e.sealed.resize(2'097'180); }, true},
      {"box of 2,097,181 bytes", [](auto& e) { e.sealed.resize(2'097'181); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecentLearningEnvelope envelope = sealed;
    c.change(envelope);
    if (c.passes) {
      EXPECT_EQ(envelope.header().size(), 109u) << c.name;
    } else {
      EXPECT_FAILURE(envelope.header(), RecentLearningSyncError::invalidWire);
    }
  }
}

TEST_F(RecentLearningEnvelopeTest, OpenRefusesByTheFirstBrokenRule) {
  const RecentLearningEnvelope sealed = RecentLearningEnvelope::seal(archive, first, c, kNow, policy);
  using Error = RecentLearningSyncError;
  struct Case {
    const char* name;
    std::function<void(RecentLearningEnvelope&)> change;
    std::optional<Error> error;
  };
  const Case cases[] = {
      {"unchanged", [](auto&) {}, std::nullopt},
      {"signature of 63 bytes", [](auto& e) { e.signature.pop_back(); }, Error::invalidWire},
      {"signature of 65 bytes", [](auto& e) { e.signature.push_back(0); }, Error::invalidWire},
      {"box of 27 bytes", [](auto& e) { e.sealed.resize(27); }, Error::invalidWire},
      {"another event", [](auto& e) { e.event = uuidOf(0xE2); }, Error::invalidWire},
      {"one box byte flipped", [](auto& e) { e.sealed[40] ^= 0x01; }, Error::invalidWire},
      {"another group", [](auto& e) { e.group = uuidOf(0xA2); }, Error::wrongContext},
      {"another epoch", [](auto& e) { e.epoch += 1; }, Error::wrongContext},
      {"another group and epoch 0", [](auto& e) { e.group = uuidOf(0xA2), e.epoch = 0; }, Error::invalidWire},
      {"another group and expired", [](auto& e) { e.group = uuidOf(0xA2), e.issuedAt = kNow - 10, e.expiresAt = kNow; }, Error::wrongContext},
      {"a sender outside the group", [](auto& e) { e.sender = uuidOf(0x999); }, Error::wrongContext},
      {"expired and badly signed", [](auto& e) { e.issuedAt = kNow - 10, e.expiresAt = kNow, e.signature.clear(); }, Error::invalidTime},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecentLearningEnvelope envelope = sealed;
    c.change(envelope);
    if (c.error) {
      Error error = *c.error;
      EXPECT_FAILURE(envelope.open(first, kNow, policy), error);
    } else {
      EXPECT_EQ(envelope.open(first, kNow, policy), archive) << c.name;
    }
  }
}

TEST_F(RecentLearningEnvelopeTest, OpenHonoursExpiryAndTheSkewOfTheIssueTime) {
  const RecentLearningEnvelope sealed = RecentLearningEnvelope::seal(archive, first, a, kNow, policy);
  EXPECT_EQ(sealed.open(first, sealed.expiresAt - 1, policy), archive);
  EXPECT_FAILURE(sealed.open(first, sealed.expiresAt, policy), RecentLearningSyncError::invalidTime);
  EXPECT_FAILURE(sealed.open(first, std::numeric_limits<std::uint64_t>::max(), policy),
                 RecentLearningSyncError::invalidTime);
  const RecentLearningEnvelope ahead300 = RecentLearningEnvelope::seal(archive, first, a, kNow + 300, policy);
  EXPECT_EQ(ahead300.open(first, kNow, policy), archive);
  const RecentLearningEnvelope ahead301 = RecentLearningEnvelope::seal(archive, first, a, kNow + 301, policy);
  EXPECT_FAILURE(ahead301.open(first, kNow, policy), RecentLearningSyncError::invalidTime);
}

TEST_F(RecentLearningEnvelopeTest, OnlyTheCurrentLearningMembersCount) {
  // Sealed under the older epoch, by any sender: refused after the change.
  for (const DeviceIdentity* sender : {&a, &c, &d}) {
    const RecentLearningEnvelope old = RecentLearningEnvelope::seal(archive, first, *sender, kNow, policy);
    EXPECT_FAILURE(old.open(later, kNow, policy), RecentLearningSyncError::wrongContext);
  }
  // Even moved to the current epoch, a device without the learning
  // permission, or one that left, is no sender.
  for (const DeviceIdentity* sender : {&c, &d}) {
    RecentLearningEnvelope moved = RecentLearningEnvelope::seal(archive, first, *sender, kNow, policy);
    moved.epoch = later.membership().statement().epoch;
    EXPECT_FAILURE(moved.open(later, kNow, policy), RecentLearningSyncError::wrongContext);
    EXPECT_FAILURE(RecentLearningEnvelope::seal(archive, later, *sender, kNow, policy),
                   RecentLearningSyncError::wrongContext);
  }
  EXPECT_EQ(RecentLearningEnvelope::seal(archive, later, b, kNow, policy).open(later, kNow, policy), archive);

  // The membership's key for a device, not the one it holds, decides.
  StoredDeviceIdentity impostorRecord;
  impostorRecord.device = b.device();
  impostorRecord.signingSeed = Bytes(32, 0x55);
  impostorRecord.ownerID = b.ownerID();
  impostorRecord.ownerSigningSeed = Bytes(32, 0x81);
  impostorRecord.exchangeSecret = Bytes(32, 0x42);
  impostorRecord.storageKey = Bytes(32, 0x77);
  EXPECT_FAILURE(RecentLearningEnvelope::seal(archive, first, DeviceIdentity(impostorRecord), kNow, policy),
                 RecentLearningSyncError::wrongContext);

  // Another group key for the same membership: the box does not authenticate.
  const GroupSetup otherKey(first.membership(), crypto::SymmetricKey::random(256));
  const RecentLearningEnvelope sealed = RecentLearningEnvelope::seal(archive, first, a, kNow, policy);
  EXPECT_FAILURE(sealed.open(otherKey, kNow, policy), crypto::CryptoError::authenticationFailure);
  const GroupSetup shortKey(first.membership(), crypto::SymmetricKey(Bytes(16, 1)));
  EXPECT_FAILURE(RecentLearningEnvelope::seal(archive, shortKey, a, kNow, policy), RecentLearningSyncError::invalidWire);
}

TEST_F(RecentLearningEnvelopeTest, SealTimeLimit) {
  constexpr std::uint64_t latest = std::numeric_limits<std::uint64_t>::max() - kWeek;
  const RecentLearningEnvelope last = RecentLearningEnvelope::seal(archive, first, a, latest, policy);
  EXPECT_EQ(last.expiresAt, std::numeric_limits<std::uint64_t>::max());
  EXPECT_FAILURE(RecentLearningEnvelope::seal(archive, first, a, latest + 1, policy),
                 RecentLearningSyncError::invalidTime);
  // The time rule comes first, before membership and archive.
  EXPECT_FAILURE(RecentLearningEnvelope::seal(bytesOf("x"), later, c, latest + 1, policy),
                 RecentLearningSyncError::invalidTime);
}

TEST_F(RecentLearningEnvelopeTest, TheRecencyModelJudgesTheArchiveOnBothSides) {
  EXPECT_FAILURE(RecentLearningEnvelope::seal(bytesOf("not an archive"), first, a, kNow, policy),
                 json::JsonError::malformed);
  const Bytes tooMany = testing::recencyArchive(testing::datedWords(10'001, 0, 0),
                                                LearningCapacityProfiles::expanded10000());
  EXPECT_FAILURE(RecentLearningEnvelope::seal(tooMany, first, a, kNow, policy), InputDataError::oversized);

  // A box that authenticates but holds no archive, made with the known key.
  const GroupSetup fixed =
      testing::fixedGroupSetup(uuidOf(0xA1), a, {}, crypto::SymmetricKey(Bytes(32, 0x5A)));
  RecentLearningEnvelope forged = RecentLearningEnvelope::seal(archive, fixed, a, kNow, policy);
  forged.sealed = crypto::chaChaPoly::seal(crypto::SymmetricKey(encoding::fromHex(kFixedEnvelopeKey)),
                                           viewOf("not an archive"), forged.header());
  forged.signature = a.signingKey().sign(signedPart(forged));
  EXPECT_FAILURE(forged.open(fixed, kNow, policy), json::JsonError::malformed);
}

}  // namespace
}  // namespace quillix
