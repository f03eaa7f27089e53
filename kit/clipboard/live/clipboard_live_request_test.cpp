#include "kit/clipboard/live/clipboard_live_request.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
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

ClipboardLiveRequest fixedRequest() {
  ClipboardLiveRequest request;
  request.group = uuidOf(0xA);
  request.sender = uuidOf(0xB);
  request.epoch = 7;
  request.nonce = uuidOf(0xD);
  request.issuedAt = liveNow;
  request.certificate = testing::fixedCertificate();
  request.body = bytesOf("body");
  return request;
}

TEST(ClipboardLiveRequest, GoldenCanonicalBytes) {
  auto request = fixedRequest();
  const Bytes canonical = request.canonical();
  EXPECT_EQ(canonical.size(), 163u);
  EXPECT_EQ(encoding::hex(canonical),
            "5175696c6c69782f636c6970626f6172642d6c6976652d726571756573742f7631" "00" "01" + uuidHexOf(0xA) +
                uuidHexOf(0xB) + "0000000000000007" + uuidHexOf(0xD) + "000000006b49d200" +
                std::string(testing::fixedCertificateDigestHex) +
                "230d8358dc8e8890b4c58deeb62912ee2f20357ae92a5cc861b98e68fe31acb5");
  request.signature = Bytes(64, 1);
  EXPECT_EQ(request.canonical(), canonical);
}

TEST(ClipboardLiveRequest, CanonicalBytesNeedARequestOfItsCertificate) {
  struct Case {
    std::string name;
    std::function<void(ClipboardLiveRequest&)> change;
    bool valid;
  };
  const std::vector<Case> cases{
      {"as fixed", [](auto&) {}, true},
      {"an empty body", [](auto& r) { r.body.clear(); }, true},
      {"a body of 131,072 bytes", [](auto& r) { r.body.assign(131'072, 'x'); }, true},
      {"a body of 131,073 bytes", [](auto& r) { r.body.assign(131'073, 'x'); }, false},
      {"version 2", [](auto& r) { r.version = 2; }, false},
      {"epoch 0, as its certificate's", [](auto& r) { r.epoch = r.certificate.epoch = 0; }, false},
      {"a certificate of another group", [](auto& r) { r.certificate.group = uuidOf(0xF); }, false},
      {"a certificate of another parent", [](auto& r) { r.certificate.parent = uuidOf(0xF); }, false},
      {"a certificate of another epoch", [](auto& r) { r.certificate.epoch = 8; }, false},
      {"a malformed certificate", [](auto& r) { r.certificate.expiresAt = r.certificate.issuedAt; }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto request = fixedRequest();
    c.change(request);
    if (c.valid) {
      EXPECT_NO_THROW(request.canonical());
    } else {
      EXPECT_FAILURE(request.canonical(), ClipboardLiveError::invalid);
    }
  }
}

TEST(ClipboardLiveRequest, SignedByTheCertificatesDelegate) {
  const testing::LiveClipboardGroup g;
  const auto certificate = g.certificate();
  for (std::size_t size : {std::size_t{0}, std::size_t{131'072}}) {
    SCOPED_TRACE(size);
    const Bytes body(size, '{');
    const auto request = ClipboardLiveRequest::sign(certificate, g.delegate, body, liveNow);
    EXPECT_EQ(request.version, 1);
    EXPECT_EQ(request.group, g.group);
    EXPECT_EQ(request.sender, g.sender.device());
    EXPECT_EQ(request.epoch, g.epoch);
    EXPECT_EQ(request.issuedAt, liveNow);
    EXPECT_EQ(request.certificate, certificate);
    EXPECT_EQ(request.body, body);
    EXPECT_TRUE(g.delegate.publicKey().isValidSignature(request.signature, request.canonical()));
  }
  EXPECT_FAILURE(ClipboardLiveRequest::sign(certificate, g.delegate, Bytes(131'073, '{'), liveNow),
                 ClipboardLiveError::invalid);
  EXPECT_FAILURE(ClipboardLiveRequest::sign(certificate, g.sender.signingKey(), bytesOf("{}"), liveNow),
                 ClipboardLiveError::invalid);
  EXPECT_FAILURE(ClipboardLiveRequest::sign(certificate, crypto::Ed25519PrivateKey::generate(), bytesOf("{}"),
                                            liveNow),
                 ClipboardLiveError::invalid);

  // The same body in the same second is still another request.
  const auto first = ClipboardLiveRequest::sign(certificate, g.delegate, bytesOf("{}"), liveNow);
  const auto second = ClipboardLiveRequest::sign(certificate, g.delegate, bytesOf("{}"), liveNow);
  EXPECT_NE(first.nonce, second.nonce);
  EXPECT_NE(first.canonical(), second.canonical());
}

TEST(ClipboardLiveRequest, JsonFormCarriesTheBodyAsBase64) {
  const testing::LiveClipboardGroup g;
  const auto request = ClipboardLiveRequest::sign(g.certificate(), g.delegate, bytesOf("{\"after\":0}"), liveNow);
  const json::Value object = request.toJson();
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"body", "certificate", "epoch", "group", "issuedAt", "nonce", "sender",
                                            "signature", "version"}));
  EXPECT_EQ(object["body"], "eyJhZnRlciI6MH0=");
  EXPECT_EQ(object["certificate"], request.certificate.toJson());
  EXPECT_EQ(ClipboardLiveRequest::fromJson(object), request);

  for (const char* key : {"version", "group", "sender", "epoch", "nonce", "issuedAt", "certificate", "body",
                          "signature"}) {
    SCOPED_TRACE(key);
    auto missing = object;
    missing.erase(key);
    EXPECT_FAILURE(ClipboardLiveRequest::fromJson(missing), json::JsonError::missingKey);
  }
}

}  // namespace
}  // namespace quillix
