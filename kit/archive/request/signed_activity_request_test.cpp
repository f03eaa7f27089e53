#include "kit/archive/request/signed_activity_request.h"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "kit/archive/activity_error.h"
#include "platform/crypto/ed25519.h"
#include "platform/encoding/base64.h"
#include "platform/encoding/hex.h"
#include "platform/http/http_sessions.h"
#include "platform/json/json_error.h"
#include "testing/activity_failure.h"
#include "testing/archive_server_fixture.h"
#include "testing/expect_failure.h"

namespace quillix {
namespace {

using testing::activityFailureOf;
using testing::fixedIdentity;

encoding::Uuid numbered(unsigned n) { return encoding::Uuid::parse("00000000-0000-0000-0000-00000000000" + std::to_string(n)); }

bool verifies(const SignedActivityRequest& request, const crypto::Ed25519PublicKey& key) {
  return key.isValidSignature(request.signature, request.canonical());
}

TEST(SignedActivityRequest, GoldenCanonicalBytes) {
  const SignedActivityRequest request{1, numbered(1), numbered(2), numbered(3), 1,
                                      ActivityOperation::registerDelegate, {}, {}};
  const Bytes canonical = request.canonical();
  ASSERT_EQ(canonical.size(), 118u);
  EXPECT_EQ(encoding::hex(canonical),
            // "Quillix/activity-request/v1", 0x00, version 1
            "5175696c6c69782f61637469766974792d726571756573742f7631" "00" "01"
            "00000000000000000000000000000001" "00000000000000000000000000000002"
            "00000000000000000000000000000003"
            "0000000000000001" "0b"
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  SignedActivityRequest status = request;
  status.operation = ActivityOperation::status;
  EXPECT_EQ(status.canonical()[27 + 2 + 48 + 8], 0x01);
}

TEST(SignedActivityRequest, VersionAndBodyLimitRefuseEverySignedForm) {
  const DeviceIdentity identity = fixedIdentity(1);
  const Bytes largest(SignedActivityRequest::maxBodyBytes, 'a');
  const Bytes over(SignedActivityRequest::maxBodyBytes + 1, 'a');
  const auto signedLargest = SignedActivityRequest::sign(numbered(1), identity, ActivityOperation::ingest, largest, 5);
  EXPECT_TRUE(verifies(signedLargest, identity.signingKey().publicKey()));
  EXPECT_FAILURE(SignedActivityRequest::sign(numbered(1), identity, ActivityOperation::ingest, over, 5),
                 ActivityError::eventTooLarge);
  SignedActivityRequest versioned = signedLargest;
  versioned.version = 2;
  EXPECT_FAILURE(versioned.canonical(), ActivityError::eventTooLarge);
  EXPECT_FAILURE(versioned.encoded(), ActivityError::eventTooLarge);
}

TEST(SignedActivityRequest, EachSigningTakesAFreshNonce) {
  const DeviceIdentity identity = fixedIdentity(1);
  const auto body = bytesOf("{}");
  const auto first = SignedActivityRequest::sign(numbered(1), identity, ActivityOperation::status, body, 9);
  const auto second = SignedActivityRequest::sign(numbered(1), identity, ActivityOperation::status, body, 9);
  EXPECT_NE(first.nonce, second.nonce);
  EXPECT_NE(first.canonical(), second.canonical());
  EXPECT_NE(first.signature, second.signature);
  EXPECT_TRUE(verifies(first, identity.signingKey().publicKey()));
  EXPECT_TRUE(verifies(second, identity.signingKey().publicKey()));
}

TEST(SignedActivityRequest, DelegateSignerSpeaksForItsDevice) {
  const DeviceIdentity identity = fixedIdentity(1);
  const auto delegateKey = crypto::Ed25519PrivateKey::generate();
  const ActivityRequestSigner delegate(identity.device(), delegateKey);
  EXPECT_EQ(delegate.scope, ActivityRequestSigner::Scope::captureDelegate);
  EXPECT_EQ(ActivityRequestSigner(identity).scope, ActivityRequestSigner::Scope::deviceIdentity);
  const auto request = SignedActivityRequest::sign(numbered(1), delegate, ActivityOperation::ingest, bytesOf("{}"), 9);
  EXPECT_EQ(request.sender, identity.device());
  EXPECT_TRUE(verifies(request, delegateKey.publicKey()));
  EXPECT_FALSE(verifies(request, identity.signingKey().publicKey()));
}

TEST(SignedActivityRequest, JsonFormReadsTypesAndOperationOnly) {
  const DeviceIdentity identity = fixedIdentity(1);
  auto request = SignedActivityRequest::sign(numbered(1), identity, ActivityOperation::status, bytesOf("a/b"), 9);
  const std::string encoded = request.encoded();
  EXPECT_NE(encoded.find("\"body\":\"YS9i\""), std::string::npos);
  EXPECT_EQ(SignedActivityRequest::fromJson(json::parse(encoded)), request);

  json::Value broken = json::parse(encoded);
  broken["signature"] = encoding::base64(Bytes(64, 0));
  EXPECT_EQ(SignedActivityRequest::fromJson(broken).signature, Bytes(64, 0));

  for (const int operation : {0, 12}) {
    json::Value other = json::parse(encoded);
    other["operation"] = operation;
    EXPECT_FAILURE(SignedActivityRequest::fromJson(other), json::JsonError::invalidValue);
  }
  json::Value missing = json::parse(encoded);
  missing.erase("nonce");
  EXPECT_FAILURE(SignedActivityRequest::fromJson(missing), json::JsonError::missingKey);
}

class SignedActivityRequestAtServer : public testing::ArchiveServerFixture {};

TEST_F(SignedActivityRequestAtServer, LargestBodyIsAcceptedAndOneMoreIsNeverSent) {
  const Bytes largest(SignedActivityRequest::maxBodyBytes, ' ');
  const auto request = SignedActivityRequest::sign(group, self, ActivityOperation::status, largest, kNow);
  EXPECT_FALSE(transport->send(request).empty());
  server.clearLog();
  SignedActivityRequest over = request;
  over.body.push_back(' ');
  EXPECT_EQ(activityFailureOf([&] { transport->send(over); }), "eventTooLarge");
  EXPECT_TRUE(server.log().empty());
}

TEST_F(SignedActivityRequestAtServer, TamperedStaleAndReplayedRequestsAreRefused) {
  // A second group with the same members, so a changed group reaches the signature check.
  const encoding::Uuid twin = testing::uuidOf(0xA2);
  archive.seedGroup(twin, archive.group(group));
  const auto fresh = [&](std::uint64_t now = kNow) {
    return SignedActivityRequest::sign(group, self, ActivityOperation::status, bytesOf("{}"), now);
  };
  const SignedActivityRequest replayed = fresh();
  ASSERT_EQ(activityFailureOf([&] { transport->send(replayed); }), "none");

  struct Case {
    const char* name;
    std::function<SignedActivityRequest()> make;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"body byte", [&] { auto r = fresh(); r.body[0] ^= 0x01; return r; }, "remoteStatus(401,bad_signature)"},
      {"operation", [&] { auto r = fresh(); r.operation = ActivityOperation::groupPolicy; return r; },
       "remoteStatus(401,bad_signature)"},
      {"issuedAt", [&] { auto r = fresh(); r.issuedAt += 1; return r; }, "remoteStatus(401,bad_signature)"},
      {"group", [&] { auto r = fresh(); r.group = twin; return r; }, "remoteStatus(401,bad_signature)"},
      {"sender", [&] { auto r = fresh(); r.sender = peer.device(); return r; }, "remoteStatus(401,bad_signature)"},
      {"nonce", [&] { auto r = fresh(); r.nonce = encoding::Uuid::random(); return r; },
       "remoteStatus(401,bad_signature)"},
      {"reused nonce", [&] { return replayed; }, "remoteStatus(401,replayed_nonce)"},
      {"301 s ahead", [&] { return fresh(kNow + 301); }, "remoteStatus(401,stale_request)"},
      {"301 s behind", [&] { return fresh(kNow - 301); }, "remoteStatus(401,stale_request)"},
      {"300 s ahead", [&] { return fresh(kNow + 300); }, "none"},
      {"unknown group", [&] { return SignedActivityRequest::sign(testing::uuidOf(0xEE), self, ActivityOperation::status, bytesOf("{}"), kNow); },
       "remoteStatus(403,unknown_group)"},
      {"not a member", [&] { return SignedActivityRequest::sign(group, fixedIdentity(7), ActivityOperation::status, bytesOf("{}"), kNow); },
       "remoteStatus(403,not_member)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(activityFailureOf([&] { transport->send(c.make()); }), c.expected) << c.name;
  }
}

TEST_F(SignedActivityRequestAtServer, MembersInAnyOrderAreAccepted) {
  const auto request = SignedActivityRequest::sign(group, self, ActivityOperation::status, bytesOf("{}"), kNow);
  nlohmann::ordered_json reversed;
  const json::Value sorted = request.toJson();
  for (auto item = sorted.rbegin(); item != sorted.rend(); ++item) reversed[item.key()] = item.value();
  int status = 0;
  http::QuillixHTTPSessions::activity().perform(
      {"POST", endpoint.text() + "/v1/activity/rpc", {{"Content-Type", "application/json"}}, bytesOf(reversed.dump()),
       std::nullopt, nullptr},
      {[&](const http::HttpResponseHead& head) { status = head.status; return true; }, [](ByteView) { return true; }});
  EXPECT_EQ(status, 200);
  EXPECT_TRUE(archive.refusals().empty());
  EXPECT_EQ(server.log().at(0).body.substr(0, 12), R"({"version":1)");  // sorted, it would open with "body"
}

}  // namespace
}  // namespace quillix
