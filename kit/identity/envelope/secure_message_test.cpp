#include "kit/identity/envelope/secure_message.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "kit/identity/envelope/sync_security_error.h"
#include "kit/learning/archive/learning_archive.h"
#include "kit/learning/input_data_error.h"
#include "platform/crypto/crypto_error.h"
#include "platform/crypto/hkdf.h"
#include "platform/encoding/base64.h"
#include "platform/encoding/hex.h"
#include "platform/json/json_error.h"
#include "testing/expect_failure.h"
#include "testing/identity_fixtures.h"

namespace quillix {
namespace {

using testing::uuidOf;

constexpr std::uint64_t now = 1'800'000'000;

struct Group {
  DeviceIdentity sender = testing::fixedIdentity(1);
  DeviceIdentity other = testing::fixedIdentity(2);
  crypto::SymmetricKey groupKey{Bytes(32, 0x42)};
  SyncTrust trust{uuidOf(0xA), 7, {{sender.device(), sender.signingKey().publicKey().raw()},
                                   {other.device(), other.signingKey().publicKey().raw()}}};

  SecureEnvelope seal(ByteView payload, SyncDomain domain = SyncDomain::clipboard, std::uint64_t sequence = 5,
                      std::uint64_t issuedAt = now, std::uint64_t lifetime = 600) const {
    return SecureMessage::seal(payload, domain, groupKey, sender.signingKey(), trust, sender.device(), uuidOf(0xE),
                               sequence, issuedAt, issuedAt + lifetime);
  }
  OpenedSyncMessage open(const SecureEnvelope& envelope, std::uint64_t at = now, const ReplayLedger& ledger = {}) const {
    return SecureMessage::open(envelope, groupKey, trust, ledger, at);
  }
};

SecureEnvelope fixedEnvelope() {
  SecureEnvelope envelope;
  envelope.group = uuidOf(0xA);
  envelope.sender = uuidOf(0xB);
  envelope.event = uuidOf(0xC);
  envelope.epoch = 7;
  envelope.sequence = 0x0102030405060708;
  envelope.domain = SyncDomain::clipboard;
  envelope.issuedAt = 1000;
  envelope.expiresAt = 1600;
  return envelope;
}

TEST(SecureEnvelope, GoldenHeaderNonceAndDomainKey) {
  const auto envelope = fixedEnvelope();
  const Bytes header = envelope.header();
  EXPECT_EQ(header.size(), 99u);
  EXPECT_EQ(encoding::hex(header), "5175696c6c69782f6576656e742f763100" "01" + testing::uuidHexOf(0xA) + testing::uuidHexOf(0xB) + testing::uuidHexOf(0xC) +
                                       "0000000000000007" "0102030405060708" "02" "00000000000003e8" "0000000000000640");
  EXPECT_EQ(encoding::hex(envelope.nonce()), "000000000102030405060708");

  const Bytes publicKey(32, 0x99);
  const Bytes info = encoding::fromHex("5175696c6c69782f73656e6465722d646f6d61696e2d6b65792f763100" + testing::uuidHexOf(0xB) +
                                       std::string(64, '9') + "02");
  EXPECT_EQ(info.size(), 78u);
  const Bytes salt = encoding::fromHex(testing::uuidHexOf(0xA) + "0000000000000007");
  const crypto::SymmetricKey groupKey(Bytes(32, 0x42));
  const auto expected = crypto::hkdfSha256(groupKey.bytes(), salt, info, 32);
  const auto derived = SecureMessage::domainKey(groupKey, envelope, publicKey);
  EXPECT_EQ(Bytes(derived.bytes().begin(), derived.bytes().end()), Bytes(expected.bytes().begin(), expected.bytes().end()));
  // One key per sender, domain and epoch.
  auto learning = envelope;
  learning.domain = SyncDomain::learning;
  const auto other = SecureMessage::domainKey(groupKey, learning, publicKey);
  EXPECT_NE(Bytes(other.bytes().begin(), other.bytes().end()), Bytes(derived.bytes().begin(), derived.bytes().end()));
  EXPECT_FAILURE(SecureMessage::domainKey(crypto::SymmetricKey(Bytes(16, 1)), envelope, publicKey),
                 SyncSecurityError::invalidEnvelope);
  EXPECT_FAILURE(SecureMessage::domainKey(groupKey, envelope, Bytes(31, 1)), SyncSecurityError::invalidEnvelope);
}

TEST(SecureEnvelope, HeaderChecks) {
  struct Case {
    std::string name;
    std::function<void(SecureEnvelope&)> change;
    bool valid;
  };
  auto lifetime = [](SyncDomain domain, std::uint64_t seconds) {
    return [=](SecureEnvelope& e) { e.domain = domain; e.expiresAt = e.issuedAt + seconds; };
  };
  auto ciphertext = [](SyncDomain domain, std::size_t size) {
    return [=](SecureEnvelope& e) { e.domain = domain; e.ciphertext.assign(size, 0); };
  };
  const std::vector<Case> cases{
      {"clipboard for 600 s", lifetime(SyncDomain::clipboard, 600), true},
      {"clipboard for 601 s", lifetime(SyncDomain::clipboard, 601), false},
      {"learning for 604,800 s", lifetime(SyncDomain::learning, 604'800), true},
      {"learning for 604,801 s", lifetime(SyncDomain::learning, 604'801), false},
      {"issued when it expires", lifetime(SyncDomain::clipboard, 0), false},
      {"expiring before it is issued", [](auto& e) { e.expiresAt = e.issuedAt - 1; }, false},
      {"clipboard ciphertext of 65,552 bytes", ciphertext(SyncDomain::clipboard, 65'552), true},
      {"clipboard ciphertext of 65,553 bytes", ciphertext(SyncDomain::clipboard, 65'553), false},
      {"learning ciphertext of 2,097,168 bytes", ciphertext(SyncDomain::learning, 2'097'168), true},
      {"learning ciphertext of 2,097,169 bytes", ciphertext(SyncDomain::learning, 2'097'169), false},
      {"version 2", [](auto& e) { e.version = 2; }, false},
      {"epoch 0", [](auto& e) { e.epoch = 0; }, false},
      {"sequence 0", [](auto& e) { e.sequence = 0; }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto envelope = fixedEnvelope();
    c.change(envelope);
    if (c.valid) {
      EXPECT_NO_THROW(envelope.header());
    } else {
      EXPECT_FAILURE(envelope.header(), SyncSecurityError::invalidEnvelope);
      EXPECT_FAILURE(envelope.encoded(), SyncSecurityError::invalidEnvelope);
    }
  }
}

TEST(SecureEnvelope, WireForm) {
  const Group g;
  const auto envelope = g.seal(bytesOf("你好"));
  const auto wire = textOf(envelope.encoded());
  const auto parsed = json::parse(wire);
  std::vector<std::string> keys;
  for (const auto& [key, value] : parsed.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"ciphertext", "domain", "epoch", "event", "expiresAt", "group", "issuedAt",
                                            "sender", "sequence", "signature", "version"}));
  EXPECT_EQ(parsed["group"], "00000000-0000-4000-8000-00000000000A");
  EXPECT_EQ(parsed["domain"], 2);
  const auto decoded = SecureEnvelope::decode(viewOf(wire));
  EXPECT_EQ(decoded.encoded(), envelope.encoded());
  EXPECT_EQ(g.open(decoded).payload, bytesOf("你好"));

  auto withExtra = parsed;
  withExtra["later"] = true;
  EXPECT_EQ(SecureEnvelope::decode(viewOf(json::write(withExtra))).encoded(), envelope.encoded());
  std::string padded = wire;
  padded.resize(SecureEnvelope::maximumWireBytes, ' ');
  EXPECT_NO_THROW(SecureEnvelope::decode(viewOf(padded)));
  padded.push_back(' ');
  EXPECT_FAILURE(SecureEnvelope::decode(viewOf(padded)), SyncSecurityError::invalidEnvelope);

  struct Case {
    std::string name;
    std::function<void(json::Value&)> change;
  };
  const std::vector<Case> refused{
      {"63-byte signature", [](auto& v) { v["signature"] = encoding::base64(Bytes(63, 1)); }},
      {"65-byte signature", [](auto& v) { v["signature"] = encoding::base64(Bytes(65, 1)); }},
      {"15-byte ciphertext", [](auto& v) { v["ciphertext"] = encoding::base64(Bytes(15, 1)); }},
      {"a long lifetime", [](json::Value& v) { v["expiresAt"] = v["issuedAt"].get<std::uint64_t>() + 601; }},
  };
  for (const auto& c : refused) {
    auto changed = parsed;
    c.change(changed);
    SCOPED_TRACE(c.name);
    EXPECT_FAILURE(SecureEnvelope::decode(viewOf(json::write(changed))), SyncSecurityError::invalidEnvelope);
  }
  auto unknownDomain = parsed;
  unknownDomain["domain"] = 3;
  EXPECT_FAILURE(SecureEnvelope::decode(viewOf(json::write(unknownDomain))), json::JsonError::invalidValue);
  auto missing = parsed;
  missing.erase("event");
  EXPECT_FAILURE(SecureEnvelope::decode(viewOf(json::write(missing))), json::JsonError::missingKey);
  EXPECT_FAILURE(SecureEnvelope::decode(viewOf("[")), json::JsonError::malformed);
}

TEST(SecureMessage, OpenChecksInOrder) {
  const Group g;
  const auto envelope = g.seal(bytesOf("hello"));
  EXPECT_EQ(g.open(envelope).payload, bytesOf("hello"));
  EXPECT_EQ(g.open(envelope, envelope.expiresAt - 1).payload, bytesOf("hello"));
  EXPECT_FAILURE(g.open(envelope, envelope.expiresAt), SyncSecurityError::expired);
  EXPECT_NO_THROW(g.open(g.seal(bytesOf("x"), SyncDomain::clipboard, 5, now + 300), now));
  EXPECT_FAILURE(g.open(g.seal(bytesOf("x"), SyncDomain::clipboard, 5, now + 301), now), SyncSecurityError::expired);

  auto otherEpoch = envelope;
  otherEpoch.epoch = 8;
  otherEpoch.signature.pop_back();  // the signature is not looked at yet
  EXPECT_FAILURE(g.open(otherEpoch), SyncSecurityError::wrongGroupOrEpoch);
  auto otherGroup = envelope;
  otherGroup.group = uuidOf(0xF);
  EXPECT_FAILURE(g.open(otherGroup), SyncSecurityError::wrongGroupOrEpoch);
  auto stranger = envelope;
  stranger.sender = uuidOf(0x77);
  EXPECT_FAILURE(g.open(stranger), SyncSecurityError::untrustedDevice);
  auto shortKey = g.trust;
  shortKey.members[g.sender.device()].pop_back();
  EXPECT_FAILURE(SecureMessage::open(envelope, g.groupKey, shortKey, {}, now), SyncSecurityError::untrustedDevice);
  auto shortSignature = envelope;
  shortSignature.signature.pop_back();
  EXPECT_FAILURE(g.open(shortSignature), SyncSecurityError::invalidSignature);

  // A wrong group key fails in decryption and records nothing.
  const ReplayLedger ledger;
  EXPECT_FAILURE(SecureMessage::open(envelope, crypto::SymmetricKey(Bytes(32, 0x43)), g.trust, ledger, now),
                 crypto::CryptoError::authenticationFailure);
  const auto opened = SecureMessage::open(envelope, g.groupKey, g.trust, ledger, now);
  EXPECT_EQ(opened.payload, bytesOf("hello"));
  EXPECT_FAILURE(g.open(envelope, now, opened.ledger), SyncSecurityError::replay);
  EXPECT_EQ(ledger, ReplayLedger());

  // Sealing with a key the trust set does not list for the sender.
  EXPECT_FAILURE(SecureMessage::seal(bytesOf("x"), SyncDomain::clipboard, g.groupKey, g.other.signingKey(), g.trust,
                                     g.sender.device(), uuidOf(0xE), 1, now, now + 10),
                 SyncSecurityError::untrustedDevice);
}

TEST(SecureMessage, EveryHeaderCiphertextAndSignatureByteIsBound) {
  const Group g;
  const auto envelope = g.seal(bytesOf("payload text"), SyncDomain::clipboard, 9, now, 300);
  const std::vector<std::pair<std::string, std::function<Bytes*(SecureEnvelope&)>>> blobs{
      {"ciphertext", [](auto& e) { return &e.ciphertext; }},
      {"signature", [](auto& e) { return &e.signature; }},
  };
  for (const auto& [name, blob] : blobs) {
    auto probe = envelope;
    for (std::size_t i = 0; i < blob(probe)->size(); ++i) {
      auto tampered = envelope;
      (*blob(tampered))[i] ^= 0x01;
      EXPECT_ANY_THROW(g.open(tampered)) << name << " byte " << i;
    }
  }
  // Every byte of every header field, one bit at a time.
  auto flipUuid = [](encoding::Uuid& id, std::size_t i) {
    auto raw = id.raw();
    raw[i] ^= 1;
    id = encoding::Uuid(raw);
  };
  const std::vector<std::pair<std::string, std::function<void(SecureEnvelope&, std::size_t)>>> fields{
      {"group", [&](auto& e, std::size_t i) { if (i < 16) flipUuid(e.group, i); }},
      {"sender", [&](auto& e, std::size_t i) { if (i < 16) flipUuid(e.sender, i); }},
      {"event", [&](auto& e, std::size_t i) { if (i < 16) flipUuid(e.event, i); }},
      {"epoch", [](auto& e, std::size_t i) { e.epoch ^= std::uint64_t{1} << (8 * (i % 8)); }},
      {"sequence", [](auto& e, std::size_t i) { e.sequence ^= std::uint64_t{1} << (8 * (i % 8)); }},
      {"issuedAt", [](auto& e, std::size_t i) { e.issuedAt ^= std::uint64_t{1} << (8 * (i % 8)); }},
      {"expiresAt", [](auto& e, std::size_t i) { e.expiresAt ^= std::uint64_t{1} << (8 * (i % 8)); }},
      {"domain", [](auto& e, std::size_t) { e.domain = SyncDomain::learning; }},
      {"version", [](auto& e, std::size_t) { e.version = 3; }},
  };
  for (const auto& [name, change] : fields) {
    for (std::size_t i = 0; i < 16; ++i) {
      auto tampered = envelope;
      change(tampered, i);
      EXPECT_ANY_THROW(g.open(tampered)) << name << " byte " << i;
    }
  }
}

TEST(SecureMessage, PayloadRules) {
  struct Case {
    std::string name;
    Bytes payload;
    bool valid;
  };
  const std::vector<Case> cases{
      {"empty", {}, false},
      {"65,536 bytes of text", Bytes(65'536, 'a'), true},
      {"65,537 bytes", Bytes(65'537, 'a'), false},
      {"invalid UTF-8", Bytes{'a', 0xFF}, false},
      {"a NUL character", Bytes{'a', 0, 'b'}, false},
      {"composed text", bytesOf("墨舟 ✓"), true},
  };
  const Group g;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.valid) {
      EXPECT_NO_THROW(SecureMessage::validatePayload(c.payload, SyncDomain::clipboard));
      EXPECT_EQ(g.open(g.seal(c.payload)).payload, c.payload);
    } else {
      EXPECT_FAILURE(SecureMessage::validatePayload(c.payload, SyncDomain::clipboard), SyncSecurityError::invalidPayload);
      EXPECT_FAILURE(g.seal(c.payload), SyncSecurityError::invalidPayload);
    }
  }
  const Bytes learning =
      LearningArchive({}, std::nullopt, LearningCapacityProfiles::expanded10000()).encoded();
  const auto sealed = g.seal(learning, SyncDomain::learning, 3, now, 604'800);
  EXPECT_EQ(g.open(sealed).payload, learning);
  EXPECT_FAILURE(SecureMessage::validatePayload(Bytes(2'097'153, ' '), SyncDomain::learning), InputDataError::oversized);
  EXPECT_FAILURE(SecureMessage::validatePayload(bytesOf(R"({"version":1,"schemaID":"other","entries":[]})"),
                                                SyncDomain::learning),
                 InputDataError::incompatibleSchema);
}

TEST(ReplayLedger, Window) {
  struct Step {
    std::uint64_t sequence;
    bool accepted;
  };
  struct Case {
    std::string name;
    std::vector<Step> steps;
  };
  const std::vector<Case> cases{
      {"the same twice", {{10, true}, {10, false}}},
      {"one below, once", {{10, true}, {9, true}, {9, false}, {10, false}}},
      {"the edge of the window", {{100, true}, {36, false}, {37, true}, {37, false}}},
      {"a jump past the window forgets what came before", {{5, true}, {69, true}, {68, true}, {5, false}, {6, true}}},
      {"a jump that keeps the oldest in the window", {{5, true}, {68, true}, {5, false}, {4, false}, {6, true}}},
      {"a first sequence anywhere", {{1'000'000, true}, {999'999, true}}},
      {"the largest sequence", {{1, true}, {std::numeric_limits<std::uint64_t>::max(), true}, {1, false}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ReplayLedger ledger;
    auto envelope = fixedEnvelope();
    for (const auto& step : c.steps) {
      envelope.sequence = step.sequence;
      if (step.accepted) {
        ledger = ledger.accepting(envelope);
      } else {
        const ReplayLedger before = ledger;
        SCOPED_TRACE(step.sequence);
        EXPECT_FAILURE(ledger.accepting(envelope), SyncSecurityError::replay);
        EXPECT_EQ(ledger, before);
      }
    }
  }
  // Each group, epoch and sender has its own window.
  auto envelope = fixedEnvelope();
  const auto ledger = ReplayLedger().accepting(envelope);
  auto otherEpoch = envelope;
  otherEpoch.epoch = 8;
  auto otherSender = envelope;
  otherSender.sender = uuidOf(0x55);
  EXPECT_NO_THROW(ledger.accepting(otherEpoch).accepting(otherSender));
}

TEST(ReplayLedger, JsonForm) {
  auto envelope = fixedEnvelope();
  envelope.sequence = std::numeric_limits<std::uint64_t>::max();
  auto ledger = ReplayLedger().accepting(envelope);
  envelope.sequence -= 63;
  ledger = ledger.accepting(envelope);
  const auto text = json::write(ledger.toJson());
  EXPECT_EQ(text, R"({"windows":{"00000000-0000-4000-8000-00000000000A/7/00000000-0000-4000-8000-00000000000B":)"
                  R"({"bitmap":9223372036854775809,"highest":18446744073709551615}}})");
  EXPECT_EQ(ReplayLedger::fromJson(json::parse(text)), ledger);
  EXPECT_FAILURE(ledger.accepting(envelope), SyncSecurityError::replay);
  EXPECT_FAILURE(ReplayLedger::fromJson(ReplayLedger::fromJson(json::parse(text)).accepting(envelope).toJson()),
                 SyncSecurityError::replay);
  EXPECT_EQ(ReplayLedger::fromJson(json::parse(R"({"windows":{}})")), ReplayLedger());
  EXPECT_FAILURE(ReplayLedger::fromJson(json::parse("{}")), json::JsonError::missingKey);
  EXPECT_FAILURE(ReplayLedger::fromJson(json::parse(R"({"windows":{"k":{"highest":-1,"bitmap":1}}})")),
                 json::JsonError::invalidValue);
  EXPECT_FAILURE(ReplayLedger::fromJson(json::parse(R"({"windows":{"k":{"highest":1.0,"bitmap":1}}})")),
                 json::JsonError::invalidValue);
  EXPECT_FAILURE(ReplayLedger::fromJson(json::parse(R"({"windows":{"k":{"highest":1}}})")), json::JsonError::missingKey);
}

}  // namespace
}  // namespace quillix
