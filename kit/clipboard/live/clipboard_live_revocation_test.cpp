#include "kit/clipboard/live/clipboard_live_revocation.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "kit/clipboard/live/clipboard_live_error.h"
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

TEST(ClipboardLiveRevocation, GoldenCanonicalBytes) {
  ClipboardLiveRevocation revocation;
  revocation.group = uuidOf(0xA);
  revocation.parent = uuidOf(0xB);
  revocation.epoch = 7;
  revocation.generation = uuidOf(0xC);
  revocation.issuedAt = liveNow;
  revocation.nonce = uuidOf(0xD);
  const Bytes canonical = revocation.canonical();
  EXPECT_EQ(canonical.size(), 114u);
  EXPECT_EQ(encoding::hex(canonical), "5175696c6c69782f636c6970626f6172642d6c6976652d7265766f6b652f7631" "00" "01" +
                                          uuidHexOf(0xA) + uuidHexOf(0xB) + "0000000000000007" + uuidHexOf(0xC) +
                                          "000000006b49d200" + uuidHexOf(0xD));
  // The signature never enters the signed bytes.
  revocation.signature = Bytes(64, 1);
  EXPECT_EQ(revocation.canonical(), canonical);
}

TEST(ClipboardLiveRevocation, SignedByTheGrantsSigningKeyOnly) {
  const testing::LiveClipboardGroup g;
  const auto certificate = g.certificate();
  const auto revocation = ClipboardLiveRevocation::sign(certificate, g.sender.signingKey(), liveNow + 5);
  EXPECT_EQ(revocation.version, 1);
  EXPECT_EQ(revocation.group, certificate.group);
  EXPECT_EQ(revocation.parent, certificate.parent);
  EXPECT_EQ(revocation.epoch, certificate.epoch);
  EXPECT_EQ(revocation.generation, certificate.generation);
  EXPECT_EQ(revocation.issuedAt, liveNow + 5);
  EXPECT_TRUE(g.sender.signingKey().publicKey().isValidSignature(revocation.signature, revocation.canonical()));

  struct Case {
    std::string name;
    const crypto::Ed25519PrivateKey& signer;
  };
  const std::vector<Case> cases{
      {"the delegate", g.delegate},
      {"another member", g.receiver.signingKey()},
      {"the owner", g.sender.ownerSigningKey()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FAILURE(ClipboardLiveRevocation::sign(certificate, c.signer, liveNow), ClipboardLiveError::invalid);
  }
}

TEST(ClipboardLiveRevocation, EverySigningIsFresh) {
  const testing::LiveClipboardGroup g;
  const auto certificate = g.certificate();
  const auto first = ClipboardLiveRevocation::sign(certificate, g.sender.signingKey(), liveNow);
  const auto second = ClipboardLiveRevocation::sign(certificate, g.sender.signingKey(), liveNow);
  EXPECT_NE(first.nonce, second.nonce);
  EXPECT_NE(first.signature, second.signature);
  EXPECT_NE(first.canonical(), second.canonical());
  EXPECT_EQ(std::tie(first.group, first.parent, first.epoch, first.generation),
            std::tie(second.group, second.parent, second.epoch, second.generation));
}

TEST(ClipboardLiveRevocation, AGrantPastItsUseCanStillBeWithdrawn) {
  const testing::LiveClipboardGroup g;
  const auto expired = g.certificate(liveNow - 1000, 1000);
  EXPECT_FAILURE(expired.verify(g.sender.signingKey().publicKey().raw(), g.group, g.epoch, liveNow),
                 ClipboardLiveError::invalid);
  EXPECT_NO_THROW(ClipboardLiveRevocation::sign(expired, g.sender.signingKey(), liveNow + 86'400));

  auto unverifiable = g.certificate();
  unverifiable.signature.clear();
  unverifiable.expiresAt = unverifiable.issuedAt;
  EXPECT_NO_THROW(ClipboardLiveRevocation::sign(unverifiable, g.sender.signingKey(), liveNow));
}

TEST(ClipboardLiveRevocation, JsonFormChecksTypesOnly) {
  const testing::LiveClipboardGroup g;
  const auto revocation = ClipboardLiveRevocation::sign(g.certificate(), g.sender.signingKey(), liveNow);
  const json::Value object = revocation.toJson();
  EXPECT_EQ(json::write(object), R"({"epoch":7,"generation":"00000000-0000-4000-8000-00000000000C",)"
                                 R"("group":"00000000-0000-4000-8000-00000000000A","issuedAt":1800000000,"nonce":")" +
                                     revocation.nonce.text() + R"(","parent":")" + g.sender.device().text() +
                                     R"(","signature":")" + encoding::base64(revocation.signature) +
                                     R"(","version":1})");
  EXPECT_EQ(ClipboardLiveRevocation::fromJson(object), revocation);

  struct Case {
    std::string key;
    json::Value value;
  };
  for (const Case& c : std::vector<Case>{{"version", 2}, {"epoch", 0}}) {
    SCOPED_TRACE(c.key);
    auto changed = object;
    changed[c.key] = c.value;
    const auto read = ClipboardLiveRevocation::fromJson(changed);
    EXPECT_FAILURE(read.canonical(), ClipboardLiveError::invalid);
  }
  auto lowerCase = object;
  lowerCase["nonce"] = "00000000-0000-4000-8000-00000000000d";
  EXPECT_EQ(ClipboardLiveRevocation::fromJson(lowerCase).nonce, uuidOf(0xD));
  auto noNonce = object;
  noNonce.erase("nonce");
  EXPECT_FAILURE(ClipboardLiveRevocation::fromJson(noNonce), json::JsonError::missingKey);
  auto textEpoch = object;
  textEpoch["epoch"] = "7";
  EXPECT_FAILURE(ClipboardLiveRevocation::fromJson(textEpoch), json::JsonError::wrongType);
}

}  // namespace
}  // namespace quillix
