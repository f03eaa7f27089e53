#include "kit/clipboard/live/clipboard_live_certificate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "kit/clipboard/live/clipboard_live_error.h"
#include "platform/crypto/crypto_error.h"
#include "platform/crypto/sha256.h"
#include "platform/encoding/base64.h"
#include "platform/encoding/hex.h"
#include "platform/json/json_error.h"
#include "testing/clipboard_live_fixtures.h"
#include "testing/expect_failure.h"

namespace quillix {
namespace {

using testing::liveNow;
using testing::uuidHexOf;
using testing::uuidOf;

constexpr std::uint64_t largest = std::numeric_limits<std::uint64_t>::max();

using testing::fixedCertificate;

TEST(ClipboardLiveCertificate, GoldenCanonicalBytesAndDigest) {
  auto certificate = fixedCertificate();
  const Bytes canonical = certificate.canonical();
  EXPECT_EQ(canonical.size(), 175u);
  EXPECT_EQ(encoding::hex(canonical),
            "5175696c6c69782f636c6970626f6172642d6c6976652d63657274696669636174652f7631" "00" "01" +
                uuidHexOf(0xA) + uuidHexOf(0xB) + "0000000000000007" + uuidHexOf(0xC) + std::string(64, '1') +
                std::string(64, '2') + "000000006b49d200" "000000006b715f00");
  // The signature as stored is part of the digest; an unsigned certificate
  // is digested over its canonical bytes alone.
  EXPECT_EQ(encoding::hex(certificate.digest()), testing::fixedCertificateDigestHex);
  certificate.signature.clear();
  EXPECT_EQ(encoding::hex(certificate.digest()), "9665d9b02fa4a1dbd4fb223899f965351463baea26214d37acdcf85b9ee95489");
  EXPECT_EQ(certificate.digest(), crypto::sha256(canonical));
}

TEST(ClipboardLiveCertificate, CanonicalBytesNeedAWellShapedGrant) {
  struct Case {
    std::string name;
    std::function<void(ClipboardLiveCertificate&)> change;
    bool valid;
  };
  const std::vector<Case> cases{
      {"as fixed", [](auto&) {}, true},
      {"a signature of any length", [](auto& c) { c.signature.resize(63); }, true},
      {"no signature", [](auto& c) { c.signature.clear(); }, true},
      {"a lease of one second", [](auto& c) { c.expiresAt = c.issuedAt + 1; }, true},
      {"version 2", [](auto& c) { c.version = 2; }, false},
      {"epoch 0", [](auto& c) { c.epoch = 0; }, false},
      {"a 31-byte signing key", [](auto& c) { c.signingPublic.pop_back(); }, false},
      {"a 33-byte signing key", [](auto& c) { c.signingPublic.push_back(1); }, false},
      {"a 31-byte delegate key", [](auto& c) { c.delegatePublic.pop_back(); }, false},
      {"a 33-byte delegate key", [](auto& c) { c.delegatePublic.push_back(1); }, false},
      {"issued when it expires", [](auto& c) { c.expiresAt = c.issuedAt; }, false},
      {"expiring before its issue", [](auto& c) { c.expiresAt = c.issuedAt - 1; }, false},
      {"a lease of 2,592,001 s", [](auto& c) { c.expiresAt = c.issuedAt + 2'592'001; }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto certificate = fixedCertificate();
    c.change(certificate);
    if (c.valid) {
      EXPECT_NO_THROW(certificate.canonical());
    } else {
      EXPECT_FAILURE(certificate.canonical(), ClipboardLiveError::invalid);
      EXPECT_FAILURE(certificate.digest(), ClipboardLiveError::invalid);
    }
  }
}

TEST(ClipboardLiveCertificate, IssueBoundsTheLeaseBeforeBuilding) {
  const testing::LiveClipboardGroup g;
  struct Case {
    std::string name;
    std::uint64_t now;
    std::uint64_t lease;
    std::uint64_t epoch;
    bool valid;
  };
  const std::vector<Case> cases{
      {"a lease of 30 days", liveNow, 2'592'000, 7, true},
      {"a lease of one second", liveNow, 1, 7, true},
      {"a lease of 0", liveNow, 0, 7, false},
      {"a lease of 2,592,001 s", liveNow, 2'592'001, 7, false},
      {"ending at the last second", largest - 11, 11, 7, true},
      {"ending past 64 bits", largest - 10, 11, 7, false},
      {"epoch 0", liveNow, 2'592'000, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto issue = [&] {
      return ClipboardLiveCertificate::issue(g.group, g.sender.device(), c.epoch, uuidOf(0xC), g.delegate,
                                             g.sender.signingKey(), c.now, c.lease);
    };
    if (!c.valid) {
      EXPECT_FAILURE(issue(), ClipboardLiveError::invalid);
      continue;
    }
    const auto certificate = issue();
    EXPECT_EQ(certificate.version, 1);
    EXPECT_EQ(certificate.group, g.group);
    EXPECT_EQ(certificate.parent, g.sender.device());
    EXPECT_EQ(certificate.epoch, c.epoch);
    EXPECT_EQ(certificate.generation, uuidOf(0xC));
    EXPECT_EQ(certificate.signingPublic, g.sender.signingKey().publicKey().raw());
    EXPECT_EQ(certificate.delegatePublic, g.delegate.publicKey().raw());
    EXPECT_EQ(certificate.issuedAt, c.now);
    EXPECT_EQ(certificate.expiresAt - certificate.issuedAt, c.lease);
    EXPECT_TRUE(g.sender.signingKey().publicKey().isValidSignature(certificate.signature, certificate.canonical()));
  }
}

TEST(ClipboardLiveCertificate, VerifyChecksGroupKeyTimeAndSignature) {
  const testing::LiveClipboardGroup g;
  const Bytes parentKey = g.sender.signingKey().publicKey().raw();
  struct Case {
    std::string name;
    std::function<void(ClipboardLiveCertificate&)> change;
    std::uint64_t now;
    bool valid;
  };
  const auto issuedAt = [&](std::uint64_t at) {
    return [&g, at](ClipboardLiveCertificate& c) { c = g.certificate(at); };
  };
  const std::vector<Case> cases{
      {"at its issue", [](auto&) {}, liveNow, true},
      {"one second before it ends", [](auto&) {}, liveNow + 2'592'000 - 1, true},
      {"when it ends", [](auto&) {}, liveNow + 2'592'000, false},
      {"issued 300 s ahead", issuedAt(liveNow + 300), liveNow, true},
      {"issued 301 s ahead", issuedAt(liveNow + 301), liveNow, false},
      {"issued ahead where now + 300 overflows", [&g](auto& c) { c = g.certificate(largest - 10, 5); }, largest - 200,
       true},
      {"of another group", [](auto& c) { c.group = uuidOf(0xF); }, liveNow, false},
      {"of another epoch", [](auto& c) { c.epoch = 8; }, liveNow, false},
      {"a 63-byte signature", [](auto& c) { c.signature.pop_back(); }, liveNow, false},
      {"a 65-byte signature", [](auto& c) { c.signature.push_back(0); }, liveNow, false},
      {"a flipped signature", [](auto& c) { c.signature[10] ^= 1; }, liveNow, false},
      {"another delegate after signing", [](auto& c) { c.delegatePublic[0] ^= 1; }, liveNow, false},
      {"signed by another key",
       [&g](auto& c) { c.signature = g.receiver.signingKey().sign(c.canonical()); }, liveNow, false},
      {"version 2", [](auto& c) { c.version = 2; }, liveNow, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto certificate = g.certificate();
    c.change(certificate);
    if (c.valid) {
      EXPECT_NO_THROW(certificate.verify(parentKey, g.group, g.epoch, c.now));
    } else {
      EXPECT_FAILURE(certificate.verify(parentKey, g.group, g.epoch, c.now), ClipboardLiveError::invalid);
    }
  }
}

TEST(ClipboardLiveCertificate, VerifyComparesKeysBeforeUsingThem) {
  const testing::LiveClipboardGroup g;
  const auto certificate = g.certificate();
  // Another member's key is refused by comparison, not by the signature.
  EXPECT_FAILURE(certificate.verify(g.receiver.signingKey().publicKey().raw(), g.group, g.epoch, liveNow),
                 ClipboardLiveError::invalid);
  // A foreign grant is refused before the unusable key is touched.
  EXPECT_FAILURE(certificate.verify(Bytes(31, 1), uuidOf(0xF), g.epoch, liveNow), ClipboardLiveError::invalid);
  // A key that matches but cannot be used is the cryptography layer's refusal.
  auto shortKey = certificate;
  shortKey.signingPublic = Bytes(31, 1);
  EXPECT_FAILURE(shortKey.verify(Bytes(31, 1), g.group, g.epoch, liveNow), crypto::CryptoError::incorrectKeySize);
}

TEST(ClipboardLiveCertificate, JsonFormChecksTypesOnly) {
  const testing::LiveClipboardGroup g;
  const auto certificate = g.certificate();
  const json::Value object = certificate.toJson();
  EXPECT_EQ(json::write(object),
            R"({"delegatePublic":")" + encoding::base64(certificate.delegatePublic) +
                R"(","epoch":7,"expiresAt":1802592000,"generation":"00000000-0000-4000-8000-00000000000C",)"
                R"("group":"00000000-0000-4000-8000-00000000000A","issuedAt":1800000000,"parent":")" +
                g.sender.device().text() + R"(","signature":")" + encoding::base64(certificate.signature) +
                R"(","signingPublic":")" + encoding::base64(certificate.signingPublic) + R"(","version":1})");
  EXPECT_EQ(ClipboardLiveCertificate::fromJson(object), certificate);

  // The rules are checked where the bytes are used, not on reading.
  auto broken = object;
  broken["version"] = 2;
  broken["epoch"] = 0;
  broken["signature"] = "";
  broken["group"] = "00000000-0000-4000-8000-00000000000a";
  const auto read = ClipboardLiveCertificate::fromJson(broken);
  EXPECT_EQ(read.group, uuidOf(0xA));
  EXPECT_FAILURE(read.canonical(), ClipboardLiveError::invalid);

  struct Case {
    std::string key;
    json::Value value;
    json::JsonError error;
  };
  const std::vector<Case> cases{
      {"epoch", -1, json::JsonError::invalidValue},
      {"issuedAt", 1.5, json::JsonError::invalidValue},
      {"version", 256, json::JsonError::invalidValue},
      {"signingPublic", "not base64!", json::JsonError::invalidValue},
      {"generation", 12, json::JsonError::wrongType},
      {"parent", nullptr, json::JsonError::nullValue},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    auto changed = object;
    changed[c.key] = c.value;
    EXPECT_FAILURE(ClipboardLiveCertificate::fromJson(changed), c.error);
    changed.erase(c.key);
    EXPECT_FAILURE(ClipboardLiveCertificate::fromJson(changed), json::JsonError::missingKey);
  }
}

}  // namespace
}  // namespace quillix
