#include <gtest/gtest.h>

#include "kit/learningsync/recency_operation.h"
#include "kit/learningsync/recent_learning_sync_error.h"
#include "kit/learningsync/signed_recency_request.h"
#include "platform/crypto/sha256.h"
#include "platform/encoding/hex.h"
#include "platform/json/json_error.h"
#include "testing/expect_failure.h"
#include "testing/identity_fixtures.h"

namespace quillix {
namespace {

using testing::fixedIdentity;
using testing::uuidOf;

TEST(SignedRecencyRequest, CanonicalBytesFollowTheLayout) {
  const SignedRecencyRequest request{1,         uuidOf(0xA1),   uuidOf(0x101),
                                     uuidOf(0x5), 0x0102030405060708, RecencyOperation::push,
                                     bytesOf("{}"), {}};
  const std::string expected =
      "5175696c6c69782f726563656e63792d726571756573742f7631"  // "Quillix/recency-request/v1"
      "00"
      "01"                                                                // version
      "000000000000400080000000000000a1"                                   // group
      "00000000000040008000000000000101"                                   // sender
      "00000000000040008000000000000005"                                   // nonce
      "0102030405060708"                                                  // issuedAt
      "02"                                                                // operation
      "44136fa355b3678a1146ad16f7e8649e94fb4fc21fe77e8310c060f61caaff8a";  // SHA-256 of "{}"
  EXPECT_EQ(encoding::hex(request.canonical()), expected);
  EXPECT_EQ(request.canonical().size(), 117u);
}

TEST(SignedRecencyRequest, SignedRequestsVerifyUnderTheSendersKeyOnly) {
  const DeviceIdentity self = fixedIdentity(1);
  const SignedRecencyRequest first = SignedRecencyRequest::sign(uuidOf(0xA1), self, RecencyOperation::hello,
                                                                bytesOf(R"({"epoch":1})"), 1'800'000'000);
  const SignedRecencyRequest second = SignedRecencyRequest::sign(uuidOf(0xA1), self, RecencyOperation::hello,
                                                                 bytesOf(R"({"epoch":1})"), 1'800'000'000);
  EXPECT_EQ(first.sender, self.device());
  EXPECT_EQ(first.issuedAt, 1'800'000'000u);
  EXPECT_NE(first.nonce, second.nonce);
  EXPECT_NE(first.canonical(), second.canonical());
  EXPECT_NE(first.signature, second.signature);
  const auto& key = self.signingKey().publicKey();
  EXPECT_TRUE(key.isValidSignature(first.signature, first.canonical()));
  EXPECT_FALSE(fixedIdentity(2).signingKey().publicKey().isValidSignature(first.signature, first.canonical()));

  SignedRecencyRequest changed = first;
  changed.body.back() ^= 0x01;
  EXPECT_FALSE(key.isValidSignature(changed.signature, changed.canonical()));
}

TEST(SignedRecencyRequest, LimitsOfVersionOperationAndBody) {
  const DeviceIdentity self = fixedIdentity(1);
  const Bytes largest(kRecencyRequestBodyLimit, 'x');
  const SignedRecencyRequest full =
      SignedRecencyRequest::sign(uuidOf(1), self, RecencyOperation::push, largest, 10);
  EXPECT_FALSE(full.encoded().empty());
  const Bytes tooLarge(kRecencyRequestBodyLimit + 1, 'x');
  EXPECT_FAILURE(SignedRecencyRequest::sign(uuidOf(1), self, RecencyOperation::push, tooLarge, 10),
                 RecentLearningSyncError::invalidWire);

  const SignedRecencyRequest empty = SignedRecencyRequest::sign(uuidOf(1), self, RecencyOperation::pull, {}, 10);
  const Bytes canonical = empty.canonical();
  EXPECT_EQ(Bytes(canonical.end() - 32, canonical.end()), crypto::sha256({}));

  for (std::uint8_t operation : {1, 2, 3}) {
    EXPECT_NO_THROW(SignedRecencyRequest::sign(uuidOf(1), self, operation, {}, 10)) << int(operation);
  }
  for (std::uint8_t operation : {0, 4, 255}) {
    EXPECT_FAILURE(SignedRecencyRequest::sign(uuidOf(1), self, operation, {}, 10), RecentLearningSyncError::invalidWire);
    SignedRecencyRequest request = empty;
    request.operation = operation;
    EXPECT_FAILURE(request.encoded(), RecentLearningSyncError::invalidWire);
  }
  SignedRecencyRequest otherVersion = empty;
  otherVersion.version = 2;
  EXPECT_FAILURE(otherVersion.canonical(), RecentLearningSyncError::invalidWire);
  EXPECT_FAILURE(otherVersion.encoded(), RecentLearningSyncError::invalidWire);
}

TEST(SignedRecencyRequest, JsonFormRoundTripsAndReadingChecksOnlyTypes) {
  const SignedRecencyRequest request = SignedRecencyRequest::sign(
      encoding::Uuid::parse("0000abcd-0000-4000-8000-0000000000ef"), fixedIdentity(1), RecencyOperation::hello,
      bytesOf(R"({"roles":["desktop","ime"]})"), 1'800'000'000);
  const json::Value written = json::parse(request.encoded());
  EXPECT_EQ(written.size(), 8u);
  EXPECT_EQ(written["group"], "0000ABCD-0000-4000-8000-0000000000EF");
  EXPECT_EQ(written["signature"].get<std::string>().size(), 88u);
  EXPECT_EQ(written["body"], "eyJyb2xlcyI6WyJkZXNrdG9wIiwiaW1lIl19");
  EXPECT_EQ(SignedRecencyRequest::fromJson(written), request);

  json::Value lowerCase = written;
  lowerCase["sender"] = "00000000-0000-4000-8000-000000000101";
  lowerCase["version"] = 9;
  lowerCase["operation"] = 0;
  lowerCase["signature"] = "";
  const SignedRecencyRequest unchecked = SignedRecencyRequest::fromJson(lowerCase);
  EXPECT_EQ(unchecked.version, 9);
  EXPECT_EQ(unchecked.operation, 0);
  EXPECT_TRUE(unchecked.signature.empty());

  for (const char* key : {"version", "group", "sender", "nonce", "issuedAt", "operation", "body", "signature"}) {
    json::Value missing = written;
    missing.erase(key);
    EXPECT_FAILURE(SignedRecencyRequest::fromJson(missing), json::JsonError::missingKey);
  }
  json::Value badBody = written;
  badBody["body"] = "not base64!";
  EXPECT_FAILURE(SignedRecencyRequest::fromJson(badBody), json::JsonError::invalidValue);
}

}  // namespace
}  // namespace quillix
