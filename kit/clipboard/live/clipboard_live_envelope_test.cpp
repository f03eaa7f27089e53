#include "kit/clipboard/live/clipboard_live_envelope.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "kit/clipboard/live/clipboard_live_error.h"
#include "kit/clipboard/clipboard_text.h"
#include "kit/identity/envelope/secure_message.h"
#include "kit/identity/envelope/sync_security_error.h"
#include "platform/crypto/aead.h"
#include "platform/crypto/crypto_error.h"
#include "platform/encoding/hex.h"
#include "platform/json/json_error.h"
#include "testing/clipboard_live_fixtures.h"
#include "testing/expect_failure.h"
#include "testing/learning_fixtures.h"

namespace quillix {
namespace {

using testing::liveNow;
using testing::uuidHexOf;
using testing::uuidOf;

constexpr std::uint64_t largest = std::numeric_limits<std::uint64_t>::max();

ClipboardLiveEnvelope fixedEnvelope() {
  ClipboardLiveEnvelope envelope;
  envelope.group = uuidOf(0xA);
  envelope.sender = uuidOf(0xB);
  envelope.event = uuidOf(0xE);
  envelope.epoch = 7;
  envelope.issuedAt = liveNow;
  envelope.expiresAt = liveNow + 600;
  envelope.nonce = encoding::fromHex("0102030405060708090a0b0c");
  envelope.ciphertext = Bytes(16, 0);
  envelope.certificate = testing::fixedCertificate();
  return envelope;
}

// Seals any payload as the sender would, skipping the sender's text rule.
ClipboardLiveEnvelope sealedBytes(const testing::LiveClipboardGroup& g, ByteView payload) {
  auto envelope = g.seal("placeholder");
  const Bytes header = envelope.header();
  const Bytes box =
      crypto::chaChaPoly::seal(crypto::SymmetricKey(g.senderKeys().live), payload, header, envelope.nonce);
  envelope.ciphertext.assign(box.begin() + crypto::kAeadNonceSize, box.end());
  Bytes signedBytes = header;
  signedBytes.insert(signedBytes.end(), envelope.ciphertext.begin(), envelope.ciphertext.end());
  envelope.signature = g.delegate.sign(signedBytes);
  return envelope;
}

TEST(ClipboardLiveEnvelope, GoldenHeader) {
  const Bytes header = fixedEnvelope().header();
  EXPECT_EQ(header.size(), 149u);
  EXPECT_EQ(encoding::hex(header), "5175696c6c69782f636c6970626f6172642d6c6976652d6576656e742f7631" "00" "01" +
                                       uuidHexOf(0xA) + uuidHexOf(0xB) + uuidHexOf(0xE) + "0000000000000007" +
                                       "000000006b49d200" "000000006b49d458" "0102030405060708090a0b0c" +
                                       std::string(testing::fixedCertificateDigestHex));
}

TEST(ClipboardLiveEnvelope, HeaderNeedsAWellShapedEnvelopeOfItsCertificate) {
  struct Case {
    std::string name;
    std::function<void(ClipboardLiveEnvelope&)> change;
    bool valid;
  };
  const std::vector<Case> cases{
      {"as fixed", [](auto&) {}, true},
      {"a ciphertext of 65,552 bytes", [](auto& e) { e.ciphertext.resize(65'552); }, true},
      {"a ciphertext of 65,553 bytes", [](auto& e) { e.ciphertext.resize(65'553); }, false},
      {"no ciphertext and no signature", [](auto& e) { e.ciphertext.clear(); }, true},
      {"a lifetime of 600 s", [](auto& e) { e.expiresAt = e.issuedAt + 600; }, true},
      {"a lifetime of 601 s", [](auto& e) { e.expiresAt = e.issuedAt + 601; }, false},
      {"issued when it expires", [](auto& e) { e.expiresAt = e.issuedAt; }, false},
      {"expiring before its issue", [](auto& e) { e.expiresAt = e.issuedAt - 1; }, false},
      {"version 2", [](auto& e) { e.version = 2; }, false},
      {"epoch 0", [](auto& e) { e.epoch = e.certificate.epoch = 0; }, false},
      {"an 11-byte nonce", [](auto& e) { e.nonce.pop_back(); }, false},
      {"a 13-byte nonce", [](auto& e) { e.nonce.push_back(0); }, false},
      {"a certificate of another group", [](auto& e) { e.certificate.group = uuidOf(0xF); }, false},
      {"a certificate of another parent", [](auto& e) { e.certificate.parent = uuidOf(0xF); }, false},
      {"a certificate of another epoch", [](auto& e) { e.certificate.epoch = 8; }, false},
      {"a malformed certificate", [](auto& e) { e.certificate.delegatePublic.pop_back(); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto envelope = fixedEnvelope();
    c.change(envelope);
    if (c.valid) {
      EXPECT_NO_THROW(envelope.header());
    } else {
      EXPECT_FAILURE(envelope.header(), ClipboardLiveError::invalid);
    }
  }
}

TEST(ClipboardLiveEnvelope, SealedClipOpensForTheReceiver) {
  const testing::LiveClipboardGroup g;
  const auto envelope = g.seal("你好, clipboard");
  EXPECT_EQ(envelope.group, g.group);
  EXPECT_EQ(envelope.sender, g.sender.device());
  EXPECT_EQ(envelope.epoch, g.epoch);
  EXPECT_EQ(envelope.certificate, g.certificate());
  EXPECT_EQ(envelope.nonce.size(), 12u);
  EXPECT_NE(envelope.nonce, g.seal("你好, clipboard").nonce);

  const ReceivedClipboard expected{uuidOf(0xE), g.sender.device(), "你好, clipboard", liveNow + 600, std::nullopt};
  EXPECT_EQ(g.open(envelope), expected);
  // What the queue and the service carry is the JSON form.
  EXPECT_EQ(g.open(ClipboardLiveEnvelope::fromJson(json::parse(json::write(envelope.toJson())))), expected);
}

TEST(ClipboardLiveEnvelope, OnlyClipboardTextsAreSealed) {
  const testing::LiveClipboardGroup g;
  struct Case {
    std::string name;
    std::string text;
    bool valid;
  };
  const std::vector<Case> cases{
      {"one letter", "a", true},
      {"65,536 bytes", std::string(65'536, 'a'), true},
      {"65,536 bytes of mostly three-byte letters", testing::repeated("中", 21'845) + "a", true},
      {"empty", "", false},
      {"65,537 bytes", std::string(65'537, 'a'), false},
      {"65,537 bytes of mostly three-byte letters", testing::repeated("中", 21'845) + "ab", false},
      {"holding U+0000", std::string("a\0b", 3), false},
      {"not UTF-8", "a\xff", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isClipboardText(c.text), c.valid);
    if (!c.valid) {
      EXPECT_FAILURE(g.seal(c.text), SyncSecurityError::invalidPayload);
      continue;
    }
    const auto envelope = g.seal(c.text);
    EXPECT_EQ(envelope.ciphertext.size(), c.text.size() + 16);
    EXPECT_EQ(g.open(envelope).text, c.text);
  }
}

TEST(ClipboardLiveEnvelope, SealEndsTheClipWithinItsLifetimeAndGrant) {
  const testing::LiveClipboardGroup g;
  struct Case {
    std::string name;
    std::uint64_t lease;  // of a certificate issued at liveNow - 1000
    std::optional<std::uint64_t> expiresAt;
    std::uint64_t now;
    std::optional<std::uint64_t> expected;  // nothing: refused
  };
  constexpr std::uint64_t now = liveNow;
  const std::vector<Case> cases{
      {"by default after 600 s", 2'592'000, std::nullopt, now, now + 600},
      {"when the grant ends sooner", 1'100, std::nullopt, now, now + 100},
      {"when asked for sooner", 2'592'000, now + 1, now, now + 1},
      {"when asked for 600 s", 2'592'000, now + 600, now, now + 600},
      {"asked for 601 s", 2'592'000, now + 601, now, std::nullopt},
      {"asked for now", 2'592'000, now, now, std::nullopt},
      {"asked for the past", 2'592'000, now - 1, now, std::nullopt},
      {"a grant ending now", 1'000, std::nullopt, now, std::nullopt},
      {"a grant that has ended", 999, std::nullopt, now, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto certificate = g.certificate(liveNow - 1000, c.lease);
    auto seal = [&] {
      return ClipboardLiveEnvelope::seal("clip", g.senderKeys(), certificate, g.delegate, uuidOf(0xE), c.now,
                                         c.expiresAt);
    };
    if (!c.expected) {
      EXPECT_FAILURE(seal(), ClipboardLiveError::invalid);
      continue;
    }
    const auto envelope = seal();
    EXPECT_EQ(envelope.issuedAt, c.now);
    EXPECT_EQ(envelope.expiresAt, *c.expected);
  }
  // Where now + 600 leaves 64 bits, nothing is sealed, whatever is asked for.
  const auto late = g.certificate(largest - 1000, 100);
  EXPECT_FAILURE(ClipboardLiveEnvelope::seal("clip", g.senderKeys(), late, g.delegate, uuidOf(0xE), largest - 599,
                                             largest - 598),
                 ClipboardLiveError::invalid);
}

TEST(ClipboardLiveEnvelope, SealNeedsTheSendersOwnKeysAndDelegate) {
  const testing::LiveClipboardGroup g;
  const auto certificate = g.certificate();
  struct Case {
    std::string name;
    ClipboardLiveSenderKeys keys;
    const crypto::Ed25519PrivateKey* delegate;
  };
  const auto otherDelegate = crypto::Ed25519PrivateKey::generate();
  auto withShortLiveKey = g.senderKeys();
  withShortLiveKey.live.pop_back();
  auto withOtherSigningKey = g.senderKeys();
  withOtherSigningKey.signingPublic = g.receiver.signingKey().publicKey().raw();
  const std::vector<Case> cases{
      {"another member's keys", g.keysOf(g.receiver), &g.delegate},
      {"another delegate", g.senderKeys(), &otherDelegate},
      {"a 31-byte live key", withShortLiveKey, &g.delegate},
      {"another signing key", withOtherSigningKey, &g.delegate},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FAILURE(ClipboardLiveEnvelope::seal("clip", c.keys, certificate, *c.delegate, uuidOf(0xE), liveNow),
                   ClipboardLiveError::invalid);
  }
  // A malformed grant has no digest, so no header.
  auto malformed = certificate;
  malformed.signingPublic = Bytes(31, 1);
  auto keys = g.senderKeys();
  keys.signingPublic = malformed.signingPublic;
  EXPECT_FAILURE(ClipboardLiveEnvelope::seal("clip", keys, malformed, g.delegate, uuidOf(0xE), liveNow),
                 ClipboardLiveError::invalid);
}

TEST(ClipboardLiveEnvelope, OpenHonoursTimeAndGrant) {
  const testing::LiveClipboardGroup g;
  struct Case {
    std::string name;
    std::uint64_t sealedAt;
    std::uint64_t lease;  // of a certificate issued when sealing
    std::uint64_t openedAt;
    bool valid;
  };
  const std::vector<Case> cases{
      {"at once", liveNow, 2'592'000, liveNow, true},
      {"issued 300 s ahead", liveNow + 300, 2'592'000, liveNow, true},
      {"issued 301 s ahead", liveNow + 301, 2'592'000, liveNow, false},
      {"one second before it expires", liveNow, 2'592'000, liveNow + 599, true},
      {"when it expires", liveNow, 2'592'000, liveNow + 600, false},
      {"one second before its grant ends", liveNow, 100, liveNow + 99, true},
      {"when its grant ends", liveNow, 100, liveNow + 100, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto envelope = ClipboardLiveEnvelope::seal("clip", g.senderKeys(), g.certificate(c.sealedAt, c.lease),
                                                      g.delegate, uuidOf(0xE), c.sealedAt);
    if (c.valid) {
      EXPECT_EQ(g.open(envelope, c.openedAt).text, "clip");
    } else {
      EXPECT_FAILURE(g.open(envelope, c.openedAt), ClipboardLiveError::invalid);
    }
  }
}

// Flips one bit of byte `index` of a field.
void flip(encoding::Uuid& uuid, std::size_t index) {
  auto raw = uuid.raw();
  raw[index] ^= 1;
  uuid = encoding::Uuid(raw);
}
void flip(Bytes& bytes, std::size_t index) { bytes[index] ^= 1; }
template <typename Integer>
void flip(Integer& value, std::size_t index) {
  value ^= Integer(Integer{1} << (8 * index));
}

TEST(ClipboardLiveEnvelope, AnyFlippedByteIsRefused) {
  const testing::LiveClipboardGroup g;
  const auto sealed = g.seal("a clip worth protecting");
  struct Field {
    std::string name;
    std::size_t size;
    std::function<void(ClipboardLiveEnvelope&, std::size_t)> flip;
  };
  const std::vector<Field> fields{
      {"version", 1, [](auto& e, auto i) { flip(e.version, i); }},
      {"group", 16, [](auto& e, auto i) { flip(e.group, i); }},
      {"sender", 16, [](auto& e, auto i) { flip(e.sender, i); }},
      {"event", 16, [](auto& e, auto i) { flip(e.event, i); }},
      {"epoch", 8, [](auto& e, auto i) { flip(e.epoch, i); }},
      {"issuedAt", 8, [](auto& e, auto i) { flip(e.issuedAt, i); }},
      {"expiresAt", 8, [](auto& e, auto i) { flip(e.expiresAt, i); }},
      {"nonce", 12, [](auto& e, auto i) { flip(e.nonce, i); }},
      {"ciphertext", sealed.ciphertext.size(), [](auto& e, auto i) { flip(e.ciphertext, i); }},
      {"signature", 64, [](auto& e, auto i) { flip(e.signature, i); }},
      {"certificate version", 1, [](auto& e, auto i) { flip(e.certificate.version, i); }},
      {"certificate group", 16, [](auto& e, auto i) { flip(e.certificate.group, i); }},
      {"certificate parent", 16, [](auto& e, auto i) { flip(e.certificate.parent, i); }},
      {"certificate epoch", 8, [](auto& e, auto i) { flip(e.certificate.epoch, i); }},
      {"certificate generation", 16, [](auto& e, auto i) { flip(e.certificate.generation, i); }},
      {"certificate signing key", 32, [](auto& e, auto i) { flip(e.certificate.signingPublic, i); }},
      {"certificate delegate key", 32, [](auto& e, auto i) { flip(e.certificate.delegatePublic, i); }},
      {"certificate issuedAt", 8, [](auto& e, auto i) { flip(e.certificate.issuedAt, i); }},
      {"certificate expiresAt", 8, [](auto& e, auto i) { flip(e.certificate.expiresAt, i); }},
      {"certificate signature", 64, [](auto& e, auto i) { flip(e.certificate.signature, i); }},
  };
  for (const auto& field : fields) {
    for (std::size_t i = 0; i < field.size; ++i) {
      SCOPED_TRACE(field.name + " byte " + std::to_string(i));
      auto envelope = sealed;
      field.flip(envelope, i);
      EXPECT_FAILURE(g.open(envelope), ClipboardLiveError::invalid);
    }
  }
}

TEST(ClipboardLiveEnvelope, OpenChecksIdentityBeforeCryptography) {
  const testing::LiveClipboardGroup g;
  // A grant and keys naming a signing key no cryptography can use: reaching
  // any key work fails with the cryptography layer's error instead.
  auto envelope = g.seal("clip");
  envelope.certificate.signingPublic = Bytes(5, 1);
  auto unusable = [&](ClipboardLiveSenderKeys keys) {
    keys.signingPublic = Bytes(5, 1);
    return keys;
  };
  EXPECT_FAILURE(envelope.open(unusable(g.senderKeys()), g.group, g.epoch, liveNow),
                 crypto::CryptoError::incorrectKeySize);
  struct Case {
    std::string name;
    ClipboardLiveSenderKeys keys;
    encoding::Uuid group;
    std::uint64_t epoch;
  };
  auto shortLive = unusable(g.senderKeys());
  shortLive.live.pop_back();
  const std::vector<Case> cases{
      {"another sender's record", unusable(g.keysOf(g.receiver)), g.group, g.epoch},
      {"another group", unusable(g.senderKeys()), uuidOf(0xF), g.epoch},
      {"another epoch", unusable(g.senderKeys()), g.group, g.epoch + 1},
      {"a 31-byte live key", shortLive, g.group, g.epoch},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FAILURE(envelope.open(c.keys, c.group, c.epoch, liveNow), ClipboardLiveError::invalid);
  }
  auto withoutSignature = envelope;
  withoutSignature.signature.clear();
  EXPECT_FAILURE(withoutSignature.open(unusable(g.senderKeys()), g.group, g.epoch, liveNow),
                 ClipboardLiveError::invalid);
  auto tagless = envelope;
  tagless.ciphertext.resize(15);
  EXPECT_FAILURE(tagless.open(unusable(g.senderKeys()), g.group, g.epoch, liveNow), ClipboardLiveError::invalid);
}

TEST(ClipboardLiveEnvelope, OpenRefusesWhatTheSendersGrantDoesNotCover) {
  const testing::LiveClipboardGroup g;
  const auto otherDelegate = crypto::Ed25519PrivateKey::generate();
  auto resigned = g.seal("clip");
  Bytes signedBytes = resigned.header();
  signedBytes.insert(signedBytes.end(), resigned.ciphertext.begin(), resigned.ciphertext.end());
  resigned.signature = otherDelegate.sign(signedBytes);
  EXPECT_FAILURE(g.open(resigned), ClipboardLiveError::invalid);

  // A grant signed by another member's key in the sender's name.
  auto forgedKeys = g.senderKeys();
  forgedKeys.signingPublic = g.receiver.signingKey().publicKey().raw();
  const auto forgedGrant = ClipboardLiveCertificate::issue(g.group, g.sender.device(), g.epoch, uuidOf(0xC),
                                                           otherDelegate, g.receiver.signingKey(), liveNow, 600);
  const auto forged =
      ClipboardLiveEnvelope::seal("clip", forgedKeys, forgedGrant, otherDelegate, uuidOf(0xE), liveNow);
  EXPECT_FAILURE(g.open(forged), ClipboardLiveError::invalid);
}

TEST(ClipboardLiveEnvelope, OpenPassesPayloadAndBoxFailuresThrough) {
  const testing::LiveClipboardGroup g;
  EXPECT_FAILURE(g.open(sealedBytes(g, bytesOf(std::string("a\0b", 3)))), SyncSecurityError::invalidPayload);
  EXPECT_FAILURE(g.open(sealedBytes(g, Bytes{0xC3})), SyncSecurityError::invalidPayload);
  EXPECT_EQ(g.open(sealedBytes(g, bytesOf("fine"))).text, "fine");

  // Signed by the right delegate but sealed under another key.
  auto keys = g.senderKeys();
  keys.live = g.keysOf(g.receiver).live;
  EXPECT_FAILURE(g.seal("clip").open(keys, g.group, g.epoch, liveNow), crypto::CryptoError::authenticationFailure);
}

TEST(ClipboardLiveEnvelope, JsonFormNestsTheCertificate) {
  const testing::LiveClipboardGroup g;
  const auto envelope = g.seal("clip");
  const json::Value object = envelope.toJson();
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"certificate", "ciphertext", "epoch", "event", "expiresAt", "group",
                                            "issuedAt", "nonce", "sender", "signature", "version"}));
  EXPECT_EQ(object["certificate"], envelope.certificate.toJson());
  EXPECT_EQ(object["sender"], g.sender.device().text());
  EXPECT_EQ(ClipboardLiveEnvelope::fromJson(object), envelope);

  // Reading checks types only; open does the rest.
  auto broken = object;
  broken["nonce"] = "";
  broken["version"] = 9;
  EXPECT_FAILURE(g.open(ClipboardLiveEnvelope::fromJson(broken)), ClipboardLiveError::invalid);
  auto notAnObject = object;
  notAnObject["certificate"] = "certificate";
  EXPECT_FAILURE(ClipboardLiveEnvelope::fromJson(notAnObject), json::JsonError::wrongType);
  auto noSignature = object;
  noSignature["certificate"].erase("signature");
  EXPECT_FAILURE(ClipboardLiveEnvelope::fromJson(noSignature), json::JsonError::missingKey);
  auto negative = object;
  negative["expiresAt"] = -1;
  EXPECT_FAILURE(ClipboardLiveEnvelope::fromJson(negative), json::JsonError::invalidValue);
}

}  // namespace
}  // namespace quillix
