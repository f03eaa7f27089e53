#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kit/clipboard/live/clipboard_live_envelope.h"
#include "kit/clipboard/live/clipboard_live_error.h"
#include "kit/identity/envelope/secure_message.h"
#include "kit/identity/envelope/sync_security_error.h"
#include "kit/learning/archive/learning_archive.h"
#include "platform/crypto/aead.h"
#include "platform/crypto/crypto_error.h"
#include "platform/encoding/base64.h"
#include "platform/json/json_error.h"
#include "testing/clipboard_live_fixtures.h"
#include "testing/expect_failure.h"

namespace quillix {
namespace {

using testing::liveNow;
using testing::uuidOf;

SecureEnvelope groupEvent(const testing::LiveClipboardGroup& g, ByteView payload,
                          SyncDomain domain = SyncDomain::clipboard, std::uint64_t issuedAt = liveNow) {
  return g.groupEvent(payload, domain, issuedAt);
}

Bytes wireWith(const SecureEnvelope& event, const std::function<void(json::Value&)>& change) {
  json::Value object = json::parse(event.encoded());
  change(object);
  return bytesOf(json::write(object));
}

TEST(ClipboardLiveLegacy, GroupEventOfTheClipboardDomainOpens) {
  const testing::LiveClipboardGroup g;
  const auto event = groupEvent(g, bytesOf("从中继来的"));
  const auto clip = ClipboardLiveEnvelope::openLegacy(event.encoded(), g.senderKeys(), g.group, g.epoch, liveNow);
  EXPECT_EQ(clip, (ReceivedClipboard{uuidOf(0x5E), g.sender.device(), "从中继来的", liveNow + 600, std::nullopt}));
}

TEST(ClipboardLiveLegacy, RefusesWhatTheReceiverCannotTrust) {
  const testing::LiveClipboardGroup g;
  const Bytes wire = groupEvent(g, bytesOf("clip")).encoded();
  const Bytes archive = LearningArchive({}, std::nullopt, LearningCapacityProfiles::expanded10000()).encoded();
  const Bytes learning = groupEvent(g, archive, SyncDomain::learning).encoded();
  auto signedByAnother = g.senderKeys();
  signedByAnother.signingPublic = g.receiver.signingKey().publicKey().raw();
  auto shortLegacy = g.senderKeys();
  shortLegacy.legacy.pop_back();
  struct Case {
    std::string name;
    Bytes wire;
    ClipboardLiveSenderKeys keys;
    encoding::Uuid group;
    std::uint64_t epoch;
    std::uint64_t now;
  };
  const std::vector<Case> cases{
      {"a learning event", learning, g.senderKeys(), g.group, g.epoch, liveNow},
      {"another group", wire, g.senderKeys(), uuidOf(0xF), g.epoch, liveNow},
      {"another epoch", wire, g.senderKeys(), g.group, g.epoch + 1, liveNow},
      {"another sender's record", wire, g.keysOf(g.receiver), g.group, g.epoch, liveNow},
      {"a 31-byte legacy key", wire, shortLegacy, g.group, g.epoch, liveNow},
      {"when it expires", wire, g.senderKeys(), g.group, g.epoch, liveNow + 600},
      {"issued 301 s ahead", groupEvent(g, bytesOf("clip"), SyncDomain::clipboard, liveNow + 301).encoded(),
       g.senderKeys(), g.group, g.epoch, liveNow},
      {"signed by another key", wire, signedByAnother, g.group, g.epoch, liveNow},
      {"a changed ciphertext", wireWith(groupEvent(g, bytesOf("clip")),
                                        [](json::Value& o) { o["ciphertext"] = encoding::base64(Bytes(20, 7)); }),
       g.senderKeys(), g.group, g.epoch, liveNow},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FAILURE(ClipboardLiveEnvelope::openLegacy(c.wire, c.keys, c.group, c.epoch, c.now),
                   ClipboardLiveError::invalid);
  }
  const auto ahead = groupEvent(g, bytesOf("clip"), SyncDomain::clipboard, liveNow + 300).encoded();
  EXPECT_EQ(ClipboardLiveEnvelope::openLegacy(ahead, g.senderKeys(), g.group, g.epoch, liveNow).text, "clip");
  EXPECT_EQ(ClipboardLiveEnvelope::openLegacy(wire, g.senderKeys(), g.group, g.epoch, liveNow + 599).text, "clip");
}

TEST(ClipboardLiveLegacy, MalformedEventsFailAsGroupEventsDo) {
  const testing::LiveClipboardGroup g;
  const auto event = groupEvent(g, bytesOf("clip"));
  auto open = [&](ByteView wire) {
    return ClipboardLiveEnvelope::openLegacy(wire, g.senderKeys(), g.group, g.epoch, liveNow);
  };
  EXPECT_FAILURE(open(wireWith(event, [](json::Value& o) { o["sequence"] = 0; })), SyncSecurityError::invalidEnvelope);
  EXPECT_FAILURE(open(wireWith(event, [](json::Value& o) { o["expiresAt"] = liveNow + 601; })),
                 SyncSecurityError::invalidEnvelope);
  EXPECT_FAILURE(open(wireWith(event, [](json::Value& o) { o["signature"] = ""; })),
                 SyncSecurityError::invalidEnvelope);
  EXPECT_FAILURE(open(Bytes(3'145'729, ' ')), SyncSecurityError::invalidEnvelope);
  EXPECT_FAILURE(open(bytesOf("not json")), json::JsonError::malformed);
  EXPECT_FAILURE(open(wireWith(event, [](json::Value& o) { o.erase("event"); })), json::JsonError::missingKey);
}

// A group event over any payload, skipping the sender's payload rule.
Bytes eventOfBytes(const testing::LiveClipboardGroup& g, ByteView payload) {
  auto event = groupEvent(g, bytesOf("placeholder"));
  const Bytes header = event.header();
  const Bytes box = crypto::chaChaPoly::seal(crypto::SymmetricKey(g.senderKeys().legacy), payload, header,
                                             event.nonce());
  event.ciphertext.assign(box.begin() + crypto::kAeadNonceSize, box.end());
  Bytes signedBytes = header;
  signedBytes.insert(signedBytes.end(), event.ciphertext.begin(), event.ciphertext.end());
  event.signature = g.sender.signingKey().sign(signedBytes);
  return event.encoded();
}

TEST(ClipboardLiveLegacy, PayloadAndBoxFailuresPassThrough) {
  const testing::LiveClipboardGroup g;
  auto open = [&](ByteView wire, const ClipboardLiveSenderKeys& keys) {
    return ClipboardLiveEnvelope::openLegacy(wire, keys, g.group, g.epoch, liveNow);
  };
  EXPECT_EQ(open(eventOfBytes(g, bytesOf("fine")), g.senderKeys()).text, "fine");
  EXPECT_FAILURE(open(eventOfBytes(g, bytesOf(std::string("a\0b", 3))), g.senderKeys()),
                 SyncSecurityError::invalidPayload);
  EXPECT_FAILURE(open(eventOfBytes(g, Bytes{0xC3}), g.senderKeys()), SyncSecurityError::invalidPayload);

  auto otherKey = g.senderKeys();
  otherKey.legacy = g.keysOf(g.receiver).legacy;
  EXPECT_FAILURE(open(groupEvent(g, bytesOf("clip")).encoded(), otherKey), crypto::CryptoError::authenticationFailure);
}

}  // namespace
}  // namespace quillix
