#include <gtest/gtest.h>

#include "kit/cloud/rpc/cloud_learning_error.h"
#include "kit/cloud/rpc/cloud_learning_request.h"
#include "platform/encoding/hex.h"
#include "platform/json/json_error.h"
#include "testing/expect_failure.h"
#include "testing/identity_fixtures.h"
#include "testing/required_keys.h"

namespace quillix {
namespace {

using quillix::testing::fixedIdentity;
using quillix::testing::uuidOf;

const encoding::Uuid kGroup = uuidOf(0xC1);

CloudLearningRequest unsigned_(std::uint8_t version, std::uint8_t operation, Bytes body, std::uint64_t issuedAt = 1) {
  return CloudLearningRequest(version, kGroup, uuidOf(0x101), uuidOf(0xC3), issuedAt, operation, std::move(body), {});
}

TEST(CloudLearningRequest, CanonicalBytesOfAFixedRequest) {
  const Bytes canonical = unsigned_(1, 5, bytesOf(R"({"limit":8})")).canonical();
  EXPECT_EQ(encoding::hex(canonical),
            "5175696c6c69782f636c6f75642d6c6561726e696e672d726571756573742f7631"  // the tag
            "00"
            "01"
            "000000000000400080000000000000c1"  // group
            "00000000000040008000000000000101"  // sender
            "000000000000400080000000000000c3"  // nonce
            "0000000000000001"                  // issuedAt
            "05"
            "873afb9b26170eff8bc6d1e03ddfcd0c9b842fab12cc21b93fd09e2a2405d887");  // SHA-256 of the body
  ASSERT_EQ(canonical.size(), 124u);
  EXPECT_EQ(canonical[33], 0x00);
  EXPECT_EQ(canonical[34], 0x01);
  EXPECT_EQ(encoding::hex(ByteView(canonical).subspan(83, 8)), "0000000000000001");
}

TEST(CloudLearningRequest, AnEmptyBodyEndsWithTheDigestOfNothing) {
  const Bytes canonical = unsigned_(1, 1, {}).canonical();
  EXPECT_EQ(encoding::hex(ByteView(canonical).last(32)),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(CloudLearningRequest, OnlyVersionOneOperationsOneToNineAndBodiesUpToTheLimitSign) {
  const DeviceIdentity identity = fixedIdentity(1);
  EXPECT_EQ(CloudLearningRequest::sign(kGroup, identity, 9, Bytes(kCloudLearningBodyLimit, 'x'), 1).signature().size(),
            64u);
  EXPECT_NO_THROW(CloudLearningRequest::sign(kGroup, identity, 1, {}, 1));
  EXPECT_FAILURE(CloudLearningRequest::sign(kGroup, identity, 4, Bytes(kCloudLearningBodyLimit + 1, 'x'), 1),
                 CloudLearningError::invalid);
  for (std::uint8_t operation : {0, 10, 255}) {
    EXPECT_FAILURE(CloudLearningRequest::sign(kGroup, identity, operation, {}, 1), CloudLearningError::invalid);
  }
  EXPECT_FAILURE(unsigned_(2, 1, {}).canonical(), CloudLearningError::invalid);
  EXPECT_FAILURE(unsigned_(0, 1, {}).canonical(), CloudLearningError::invalid);
}

TEST(CloudLearningRequest, EverySigningTakesAFreshNonceAndBothVerify) {
  const DeviceIdentity identity = fixedIdentity(1);
  const auto first = CloudLearningRequest::sign(kGroup, identity, 1, bytesOf("{}"), 77);
  const auto second = CloudLearningRequest::sign(kGroup, identity, 1, bytesOf("{}"), 77);
  EXPECT_NE(first.nonce(), second.nonce());
  EXPECT_NE(first.canonical(), second.canonical());
  EXPECT_NE(first.signature(), second.signature());
  for (const auto* request : {&first, &second}) {
    EXPECT_EQ(request->sender(), identity.device());
    EXPECT_EQ(request->issuedAt(), 77u);
    EXPECT_TRUE(identity.signingKey().publicKey().isValidSignature(request->signature(), request->canonical()));
    EXPECT_FALSE(fixedIdentity(2).signingKey().publicKey().isValidSignature(request->signature(),
                                                                              request->canonical()));
  }
}

TEST(CloudLearningRequest, TheSignatureIsNoPartOfTheCanonicalBytes) {
  const auto signed_ = CloudLearningRequest::sign(kGroup, fixedIdentity(1), 3, bytesOf("{}"), 5);
  for (const Bytes& signature : {Bytes{}, Bytes(64, 0xEE)}) {
    const CloudLearningRequest replaced(signed_.version(), signed_.group(), signed_.sender(), signed_.nonce(),
                                        signed_.issuedAt(), signed_.operation(), signed_.body(), signature);
    EXPECT_EQ(replaced.canonical(), signed_.canonical());
  }
}

TEST(CloudLearningRequest, JsonFormRoundTripsWithUpperCaseIdsAndPaddedBase64) {
  const auto lower = encoding::Uuid::parse("abcdef01-2345-4678-89ab-cdef01234567");
  const CloudLearningRequest request(1, lower, lower, lower, 9, 2, bytesOf("{}/"), Bytes(64, 0xFF));
  const json::Value value = request.toJson();
  EXPECT_EQ(json::write(value),
            R"({"body":"e30v","group":"ABCDEF01-2345-4678-89AB-CDEF01234567","issuedAt":9,)"
            R"("nonce":"ABCDEF01-2345-4678-89AB-CDEF01234567","operation":2,"sender":"ABCDEF01-2345-4678-89AB-CDEF01234567",)"
            R"("signature":")" + std::string(84, '/') + R"(/w==","version":1})");
  const auto back = CloudLearningRequest::fromJson(value);
  EXPECT_EQ(back.canonical(), request.canonical());
  EXPECT_EQ(back.signature(), request.signature());
  quillix::testing::expectEveryKeyRequired(value, CloudLearningRequest::fromJson);
}

TEST(CloudLearningRequest, DecodingChecksTheShapeOnly) {
  const json::Value good = unsigned_(1, 1, bytesOf("{}")).toJson();
  struct Case {
    const char* key;
    json::Value value;
    json::JsonError error;
  };
  const Case broken[] = {
      {"version", 256, json::JsonError::invalidValue},   {"operation", -1, json::JsonError::invalidValue},
      {"issuedAt", 1.5, json::JsonError::invalidValue},  {"group", "not-a-uuid", json::JsonError::invalidValue},
      {"body", "e30", json::JsonError::invalidValue},    {"signature", 64, json::JsonError::wrongType},
      {"sender", nullptr, json::JsonError::nullValue},
  };
  for (const Case& c : broken) {
    json::Value value = good;
    value[c.key] = c.value;
    EXPECT_FAILURE(CloudLearningRequest::fromJson(value), c.error);
  }
  // What only canonical() judges still decodes.
  json::Value loose = good;
  loose["version"] = 2;
  loose["operation"] = 200;
  loose["signature"] = "";
  loose["extra"] = true;
  const auto decoded = CloudLearningRequest::fromJson(loose);
  EXPECT_EQ(decoded.version(), 2);
  EXPECT_EQ(decoded.operation(), 200);
  EXPECT_FAILURE(decoded.canonical(), CloudLearningError::invalid);
}

}  // namespace
}  // namespace quillix
