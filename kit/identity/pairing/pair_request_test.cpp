#include "kit/identity/pairing/pair_request.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "kit/identity/pairing/pairing_error.h"
#include "platform/crypto/sha256.h"
#include "platform/encoding/base64.h"
#include "platform/encoding/hex.h"
#include "platform/json/json_error.h"
#include "testing/expect_failure.h"
#include "testing/identity_fixtures.h"

namespace quillix {
namespace {

using testing::uuidOf;

constexpr std::uint64_t now = 1'800'000'000;
constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();

PairRequest fixedRequest(const DeviceIdentity& identity) {
  PairRequest request;
  request.session = uuidOf(0x5);
  request.member = GroupMember(identity, DevicePermissions::all);
  request.challenge = Bytes(32, 0xC1);
  request.issuedAt = 1000;
  request.expiresAt = 1600;
  return request;
}

TEST(PairRequest, GoldenCanonicalBytes) {
  const auto identity = testing::fixedIdentity(2);
  auto request = fixedRequest(identity);
  const Bytes canonical = request.canonical();
  EXPECT_EQ(canonical.size(), 169u);
  EXPECT_EQ(encoding::hex(canonical),
            "5175696c6c69782f706169722d726571756573742f763100" "01" + testing::uuidHexOf(0x5) + testing::uuidHexOf(0x102) +
                encoding::hex(identity.signingKey().publicKey().raw()) +
                encoding::hex(identity.exchangeKey().publicKey().raw()) +
                "c1c1c1c1c1c1c1c1c1c1c1c1c1c1c1c1c1c1c1c1c1c1c1c1c1c1c1c1c1c1c1c1" "00000000000003e8" "0000000000000640");
  EXPECT_EQ(request.digest(), crypto::sha256(canonical));
  // The signature is not in the canonical bytes.
  request.signature = Bytes(64, 9);
  EXPECT_EQ(request.canonical(), canonical);
}

TEST(PairRequest, CreateAndValidate) {
  const auto identity = testing::fixedIdentity(2);
  const auto request = PairRequest::create(identity, now);
  EXPECT_EQ(request.member, GroupMember(identity, DevicePermissions::all));
  EXPECT_EQ(request.issuedAt, now);
  EXPECT_EQ(request.expiresAt, now + 600);
  EXPECT_EQ(request.challenge.size(), 32u);
  const auto other = PairRequest::create(identity, now);
  EXPECT_NE(other.session, request.session);
  EXPECT_NE(other.challenge, request.challenge);

  EXPECT_NO_THROW(request.validate(now));
  EXPECT_NO_THROW(request.validate(now + 599));
  EXPECT_FAILURE(request.validate(now + 600), PairingError::expired);
  EXPECT_NO_THROW(request.validate(now - 300));
  EXPECT_FAILURE(request.validate(now - 301), PairingError::expired);

  const auto last = PairRequest::create(identity, max - 600);
  EXPECT_EQ(last.expiresAt, max);
  EXPECT_NO_THROW(last.validate(max - 1));
  EXPECT_FAILURE(last.validate(max), PairingError::expired);
  EXPECT_NO_THROW(last.validate(max - 900));
  EXPECT_FAILURE(last.validate(max - 901), PairingError::expired);
  EXPECT_FAILURE(PairRequest::create(identity, max - 599), PairingError::malformed);
  EXPECT_FAILURE(PairRequest::create(identity, max), PairingError::malformed);

  struct Case {
    std::string name;
    std::function<void(PairRequest&)> change;
  };
  const std::vector<Case> forged{
      {"63-byte signature", [](auto& r) { r.signature.pop_back(); }},
      {"signature bit changed", [](auto& r) { r.signature[10] ^= 1; }},
      {"challenge changed", [](auto& r) { r.challenge[0] ^= 1; }},
      {"exchange key swapped", [](auto& r) { r.member.exchangePublic = testing::fixedIdentity(3).exchangeKey().publicKey().raw(); }},
      {"signed by another device", [](auto& r) {
         r.member.signingPublic = testing::fixedIdentity(3).signingKey().publicKey().raw();
       }},
  };
  for (const auto& c : forged) {
    SCOPED_TRACE(c.name);
    auto changed = request;
    c.change(changed);
    EXPECT_FAILURE(changed.validate(now), PairingError::invalidSignature);
  }
}

TEST(PairRequest, ShapeRules) {
  const auto identity = testing::fixedIdentity(2);
  const auto valid = PairRequest::create(identity, now);
  struct Case {
    std::string name;
    std::function<void(PairRequest&)> change;
  };
  const std::vector<Case> cases{
      {"permissions 1", [](auto& r) { r.member.permissions = DevicePermissions::learning; }},
      {"permissions 2", [](auto& r) { r.member.permissions = DevicePermissions::clipboard; }},
      {"permissions 0", [](auto& r) { r.member.permissions = DevicePermissions(); }},
      {"version 2", [](auto& r) { r.version = 2; }},
      {"31-byte signing key", [](auto& r) { r.member.signingPublic.pop_back(); }},
      {"33-byte exchange key", [](auto& r) { r.member.exchangePublic.push_back(0); }},
      {"31-byte challenge", [](auto& r) { r.challenge.pop_back(); }},
      {"issued when it expires", [](auto& r) { r.expiresAt = r.issuedAt; }},
      {"lifetime of 601 s", [](auto& r) { r.expiresAt = r.issuedAt + 601; }},
  };
  const auto wire = json::parse(valid.encoded());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto changed = valid;
    c.change(changed);
    // Checked before time and signature.
    EXPECT_FAILURE(changed.canonical(), PairingError::malformed);
    EXPECT_FAILURE(changed.validate(now + 10'000), PairingError::malformed);
    EXPECT_FAILURE(changed.encoded(), PairingError::malformed);
    auto json = wire;
    json["version"] = changed.version;
    json["member"] = changed.member.toJson();
    json["challenge"] = encoding::base64(changed.challenge);
    json["expiresAt"] = changed.expiresAt;
    EXPECT_FAILURE(PairRequest::decode(viewOf(json::write(json))), PairingError::malformed);
  }
}

TEST(PairRequest, JsonForm) {
  const auto request = PairRequest::create(testing::fixedIdentity(2), now);
  const Bytes wire = request.encoded();
  const auto parsed = json::parse(wire);
  EXPECT_EQ(parsed["session"], request.session.text());
  EXPECT_EQ(parsed["member"]["permissions"], 3);
  const auto decoded = PairRequest::decode(wire);
  EXPECT_EQ(decoded.encoded(), wire);
  EXPECT_NO_THROW(decoded.validate(now));
  // Neither direction checks time or signature.
  auto stale = request;
  stale.signature.assign(64, 0);
  EXPECT_NO_THROW(PairRequest::decode(stale.encoded()));

  std::string padded = textOf(wire);
  padded.resize(PairRequest::maximumEncodedBytes, ' ');
  EXPECT_NO_THROW(PairRequest::decode(viewOf(padded)));
  padded.push_back(' ');
  EXPECT_FAILURE(PairRequest::decode(viewOf(padded)), PairingError::malformed);

  auto missing = parsed;
  missing.erase("challenge");
  EXPECT_FAILURE(PairRequest::decode(viewOf(json::write(missing))), json::JsonError::missingKey);
  auto wrongType = parsed;
  wrongType["issuedAt"] = "now";
  EXPECT_FAILURE(PairRequest::decode(viewOf(json::write(wrongType))), json::JsonError::wrongType);
}

}  // namespace
}  // namespace quillix
