#include "kit/clipboard/live/clipboard_live_sender_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/clipboard/live/clipboard_live_error.h"
#include "kit/identity/envelope/secure_message.h"
#include "kit/identity/envelope/sync_security_error.h"
#include "platform/encoding/base64.h"
#include "platform/encoding/hex.h"
#include "platform/json/json_error.h"
#include "testing/clipboard_live_fixtures.h"
#include "testing/expect_failure.h"

namespace quillix {
namespace {

using testing::uuidOf;

const crypto::SymmetricKey groupKey{Bytes(32, 0x42)};

GroupMember fixedMember(DevicePermissions permissions = DevicePermissions::clipboard) {
  return GroupMember(uuidOf(0xB), Bytes(32, 0x99), Bytes(32, 0x33), permissions);
}

TEST(ClipboardLiveSenderKeys, GoldenKeys) {
  const auto keys = ClipboardLiveSenderKeys::derive(groupKey, uuidOf(0xA), 7, fixedMember());
  EXPECT_EQ(keys.sender, uuidOf(0xB));
  EXPECT_EQ(keys.signingPublic, Bytes(32, 0x99));
  EXPECT_EQ(encoding::hex(keys.legacy), "c26eae3ba27b693d1eb3f05df65f3e38709d065723119df7de81b5fa5e4429e9");
  EXPECT_EQ(encoding::hex(keys.live), "ee5584466976c6638a0b0b0e43b129c2991fb92977eed2a865448c66246180f8");

  // The legacy key is the key of the member's clipboard group events.
  SecureEnvelope event;
  event.group = uuidOf(0xA);
  event.epoch = 7;
  event.sender = uuidOf(0xB);
  event.domain = SyncDomain::clipboard;
  const auto domainKey = SecureMessage::domainKey(groupKey, event, Bytes(32, 0x99));
  EXPECT_EQ(keys.legacy, Bytes(domainKey.bytes().begin(), domainKey.bytes().end()));
}

TEST(ClipboardLiveSenderKeys, EveryMemberDerivesTheSameKeysPerEpoch) {
  const testing::LiveClipboardGroup g;
  const GroupMember member(g.sender, DevicePermissions::all);
  const auto keys = ClipboardLiveSenderKeys::derive(g.groupKey, g.group, g.epoch, member);
  EXPECT_EQ(ClipboardLiveSenderKeys::derive(crypto::SymmetricKey(Bytes(32, 0x42)), g.group, g.epoch, member), keys);
  EXPECT_NE(keys.legacy, keys.live);

  struct Case {
    std::string name;
    ClipboardLiveSenderKeys other;
  };
  const std::vector<Case> cases{
      {"another epoch", ClipboardLiveSenderKeys::derive(g.groupKey, g.group, g.epoch + 1, member)},
      {"another group", ClipboardLiveSenderKeys::derive(g.groupKey, uuidOf(0xF), g.epoch, member)},
      {"another group key", ClipboardLiveSenderKeys::derive(crypto::SymmetricKey(Bytes(32, 0x43)), g.group, g.epoch,
                                                            member)},
      {"another member", g.keysOf(g.receiver)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NE(c.other.legacy, keys.legacy);
    EXPECT_NE(c.other.live, keys.live);
  }
}

TEST(ClipboardLiveSenderKeys, OnlyClipboardMembersOfAnEpochHaveKeys) {
  EXPECT_NO_THROW(ClipboardLiveSenderKeys::derive(groupKey, uuidOf(0xA), 7, fixedMember(DevicePermissions::all)));
  EXPECT_FAILURE(ClipboardLiveSenderKeys::derive(groupKey, uuidOf(0xA), 7, fixedMember(DevicePermissions::learning)),
                 ClipboardLiveError::invalid);
  EXPECT_FAILURE(ClipboardLiveSenderKeys::derive(groupKey, uuidOf(0xA), 0, fixedMember()),
                 ClipboardLiveError::invalid);
  EXPECT_FAILURE(ClipboardLiveSenderKeys::derive(crypto::SymmetricKey(Bytes(16, 1)), uuidOf(0xA), 7, fixedMember()),
                 SyncSecurityError::invalidEnvelope);
  auto shortKey = fixedMember();
  shortKey.signingPublic.pop_back();
  EXPECT_FAILURE(ClipboardLiveSenderKeys::derive(groupKey, uuidOf(0xA), 7, shortKey),
                 SyncSecurityError::invalidEnvelope);
}

TEST(ClipboardLiveSenderKeys, JsonFormChecksTypesOnly) {
  const auto keys = ClipboardLiveSenderKeys::derive(groupKey, uuidOf(0xA), 7, fixedMember());
  const json::Value object = keys.toJson();
  EXPECT_EQ(json::write(object), R"({"legacy":")" + encoding::base64(keys.legacy) + R"(","live":")" +
                                     encoding::base64(keys.live) + R"(","sender":")" + uuidOf(0xB).text() +
                                     R"(","signingPublic":")" + encoding::base64(keys.signingPublic) + R"("})");
  EXPECT_EQ(ClipboardLiveSenderKeys::fromJson(object), keys);

  auto shortLive = object;
  shortLive["live"] = "AAAA";
  EXPECT_EQ(ClipboardLiveSenderKeys::fromJson(shortLive).live, Bytes(3, 0));
  auto noLegacy = object;
  noLegacy.erase("legacy");
  EXPECT_FAILURE(ClipboardLiveSenderKeys::fromJson(noLegacy), json::JsonError::missingKey);
  auto numberSender = object;
  numberSender["sender"] = 1;
  EXPECT_FAILURE(ClipboardLiveSenderKeys::fromJson(numberSender), json::JsonError::wrongType);
}

}  // namespace
}  // namespace quillix
