#include <gtest/gtest.h>

#include <set>
#include <string>

#include "kit/identity/pairing/pairing_error.h"
#include "kit/identity/pairing/qr_envelope.h"
#include "kit/identity/pairing/quick_pair_claim.h"
#include "kit/identity/pairing/quick_pair_qr.h"
#include "kit/identity/pairing/quick_pair_ticket.h"
#include "kit/relay/relay_client_error.h"
#include "platform/crypto/aead.h"
#include "platform/crypto/crypto_error.h"
#include "platform/crypto/sha256.h"
#include "platform/encoding/base64.h"
#include "platform/json/json_error.h"
#include "platform/json/json_read.h"
#include "testing/expect_failure.h"
#include "testing/identity_fixtures.h"

namespace quillix {
namespace {

using testing::uuidOf;

constexpr std::uint64_t now = 1'800'000'000;
const std::string additionalData = "KestrowInput/qr-envelope/v2";

QuickPairQR recordOf(const std::string& endpoint = "https://relay.example/base", std::size_t secretSize = 32,
                     std::uint64_t expiresAt = now + 290) {
  return {DeviceInvitation(Url::parse(endpoint), {uuidOf(1), uuidOf(2), Bytes(32, 0xFB)}), uuidOf(5),
          Bytes(secretSize, 0x11), expiresAt};
}

std::string pairLink(const std::string& data) { return "quillix://pair?data=" + data; }
std::string plainLink(const std::string& json) { return pairLink(encoding::base64(bytesOf(json))); }
std::string sealedLink(ByteView box) { return pairLink("v2:" + encoding::base64(box)); }
std::string jsonOf(const QuickPairQR& record) { return json::write(record.toJson()); }

Bytes sealedOf(const Url& link) {
  const std::string value = *link.queryItems().front().value;
  EXPECT_TRUE(value.starts_with("v2:"));
  return encoding::fromBase64(value.substr(3));
}

TEST(QuickPairQR, LinksReadBackWithinTheirWindow) {
  const QuickPairQR record = recordOf();
  const Url first = record.link();
  const Url second = record.link();
  EXPECT_EQ(first.scheme(), "quillix");
  EXPECT_EQ(first.host(), "pair");
  EXPECT_NE(first.text(), second.text());
  for (const Url& link : {first, second}) {
    for (const std::uint64_t ahead : {300u, 299u, 150u, 1u}) {
      EXPECT_EQ(QuickPairQR::decode(link.text(), record.expiresAt - ahead), record) << ahead;
    }
    EXPECT_FAILURE(QuickPairQR::decode(link.text(), record.expiresAt), PairingError::expired);
    EXPECT_FAILURE(QuickPairQR::decode(link.text(), record.expiresAt + 1), PairingError::expired);
    EXPECT_FAILURE(QuickPairQR::decode(link.text(), record.expiresAt - 301), PairingError::expired);
  }
  // The sealed form: nonce, ciphertext as long as the JSON, tag.
  EXPECT_EQ(sealedOf(first).size(), 12 + jsonOf(record).size() + 16);
}

TEST(QuickPairQR, PlainFormReadWithTheSameChecks) {
  const QuickPairQR record = recordOf();
  EXPECT_EQ(QuickPairQR::decode(plainLink(jsonOf(record)), now), record);
  EXPECT_FAILURE(QuickPairQR::decode(plainLink(jsonOf(record)), record.expiresAt), PairingError::expired);
  EXPECT_FAILURE(QuickPairQR::decode(plainLink(jsonOf(recordOf("http://127.0.0.1"))), now),
                 RelayClientError::invalidEndpoint);
  EXPECT_FAILURE(QuickPairQR::decode(pairLink("v3:" + encoding::base64(bytesOf(jsonOf(record)))), now),
                 PairingError::malformed);
}

TEST(QuickPairQR, EnvelopeIsTheConfiguredLabelsDigestAndFixedData) {
  const std::string label = QUILLIX_QR_ENVELOPE_LABEL;
  ASSERT_EQ(label.size(), 44u);
  const crypto::SymmetricKey key(crypto::sha256(bytesOf(label)));
  const QuickPairQR record = recordOf();
  const Bytes json = bytesOf(jsonOf(record));

  EXPECT_EQ(crypto::aesGcm::open(key, sealedOf(record.link()), bytesOf(additionalData)), json);
  EXPECT_EQ(QuickPairQR::decode(sealedLink(crypto::aesGcm::seal(key, json, bytesOf(additionalData))), now), record);

  // Other additional data, also the same text with a terminating zero byte,
  // and another key: the cipher's authentication error, not malformed.
  for (const std::string& other :
       {additionalData + std::string(1, '\0'), std::string("KestrowInput/qr-envelope/v1"), std::string()}) {
    EXPECT_FAILURE(QuickPairQR::decode(sealedLink(crypto::aesGcm::seal(key, json, bytesOf(other))), now),
                   crypto::CryptoError::authenticationFailure);
  }
  const crypto::SymmetricKey otherKey(crypto::sha256(bytesOf(label + " ")));
  EXPECT_FAILURE(QuickPairQR::decode(sealedLink(crypto::aesGcm::seal(otherKey, json, bytesOf(additionalData))), now),
                 crypto::CryptoError::authenticationFailure);
}

TEST(QuickPairQR, DamagedSealedForms) {
  const Bytes sealed = sealedOf(recordOf().link());
  for (std::size_t i = 0; i < sealed.size(); ++i) {
    Bytes flipped = sealed;
    flipped[i] ^= 0x01;
    EXPECT_FAILURE(QuickPairQR::decode(sealedLink(flipped), now), crypto::CryptoError::authenticationFailure);
  }
  EXPECT_FAILURE(QuickPairQR::decode(sealedLink(Bytes(sealed.begin(), sealed.begin() + 27)), now),
                 crypto::CryptoError::incorrectParameterSize);
  EXPECT_FAILURE(QuickPairQR::decode(sealedLink({}), now), crypto::CryptoError::incorrectParameterSize);
  EXPECT_FAILURE(QuickPairQR::decode(sealedLink(Bytes(sealed.begin(), sealed.begin() + 28)), now),
                 crypto::CryptoError::authenticationFailure);
  // Base64 that is not strict fails as malformed with or without the prefix.
  for (const std::string& value : {std::string("v2:AAA"), std::string("v2:AA=A"), std::string("AAA"),
                                   std::string("v2:") + encoding::base64Url(sealed)}) {
    EXPECT_FAILURE(QuickPairQR::decode(pairLink(value), now), PairingError::malformed);
  }
}

TEST(QuickPairQR, SecretOfTheWrongLength) {
  const QuickPairQR short16 = recordOf("https://relay.example", 16);
  EXPECT_FAILURE(short16.link(), PairingError::malformed);
  const Bytes json = bytesOf(jsonOf(short16));
  EXPECT_FAILURE(QuickPairQR::decode(sealedLink(qrEnvelope::seal(json)), now), PairingError::expired);
  EXPECT_FAILURE(QuickPairQR::decode(plainLink(jsonOf(short16)), now), PairingError::expired);
  EXPECT_FAILURE(QuickPairQR::decode(plainLink(jsonOf(recordOf("https://relay.example", 33))), now),
                 PairingError::expired);
}

TEST(QuickPairQR, InvitationCheckedWithoutTheLoopbackException) {
  const QuickPairQR loopback = recordOf("http://127.0.0.1:8080");
  const Url link = loopback.link();
  EXPECT_FAILURE(QuickPairQR::decode(link.text(), now), RelayClientError::invalidEndpoint);

  QuickPairQR second = recordOf();
  second.invitation.version = 2;
  EXPECT_FAILURE(QuickPairQR::decode(second.link().text(), now), PairingError::malformed);
  QuickPairQR longKey = recordOf();
  longKey.invitation.anchor.ownerPublic.push_back(0);
  EXPECT_FAILURE(QuickPairQR::decode(longKey.link().text(), now), PairingError::malformed);
}

TEST(QuickPairQR, ValueSizeAndLinkShape) {
  // A plain value of exactly 8,192 bytes is read; one byte more is refused.
  const QuickPairQR record = recordOf();
  json::Value padded = record.toJson();
  const std::size_t base = json::write(padded).size() + std::string(R"(,"pad":"")").size();
  padded["pad"] = std::string(6144 - base, 'x');
  const std::string value = encoding::base64(bytesOf(json::write(padded)));
  ASSERT_EQ(value.size(), 8192u);
  EXPECT_EQ(QuickPairQR::decode(pairLink(value), now), record);
  EXPECT_FAILURE(QuickPairQR::decode(pairLink(value + "A"), now), PairingError::malformed);

  const std::string data = *record.link().queryItems().front().value;
  for (const std::string& link : std::vector<std::string>{
           "quillix://join?data=" + data, "Quillix://pair?data=" + data, "quillix://PAIR?data=" + data,
           "quillix://u@pair?data=" + data, "quillix://u:p@pair?data=" + data, "quillix://pair?data=" + data + "#x",
           "quillix://pair?data=" + data + "&data=" + data, "quillix://pair?data", "quillix://pair", "quillix pair"}) {
    EXPECT_FAILURE(QuickPairQR::decode(link, now), PairingError::malformed);
  }
  EXPECT_EQ(QuickPairQR::decode("quillix://pair:1/path?data=" + data, now), record);
}

TEST(QuickPairQR, JsonErrorsPassThrough) {
  json::Value missing = recordOf().toJson();
  missing.erase("ticket");
  json::Value wrongType = recordOf().toJson();
  wrongType["expiresAt"] = "soon";
  json::Value badSecret = recordOf().toJson();
  badSecret["secret"] = "not base64!";
  struct Case {
    std::string text;
    json::JsonError error;
  };
  const Case cases[] = {
      {json::write(missing), json::JsonError::missingKey},
      {json::write(wrongType), json::JsonError::wrongType},
      {json::write(badSecret), json::JsonError::invalidValue},
      {"[]", json::JsonError::wrongType},
      {"{", json::JsonError::malformed},
  };
  for (const Case& c : cases) {
    EXPECT_FAILURE(QuickPairQR::decode(plainLink(c.text), now), c.error);
    EXPECT_FAILURE(QuickPairQR::decode(sealedLink(qrEnvelope::seal(bytesOf(c.text))), now), c.error);
  }
}

TEST(QuickPairRecords, TicketAndClaimJson) {
  const QuickPairTicket ticket{uuidOf(7), "482913", now + 290};
  const json::Value written = ticket.toJson();
  EXPECT_EQ(json::write(written),
            R"({"code":"482913","expiresAt":1800000290,"ticket":"00000000-0000-4000-8000-000000000007"})");
  EXPECT_EQ(QuickPairTicket::fromJson(json::parse(json::write(written))), ticket);
  for (const QuickPairTicket& other :
       {QuickPairTicket{uuidOf(8), "482913", now + 290}, QuickPairTicket{uuidOf(7), "482914", now + 290},
        QuickPairTicket{uuidOf(7), "482913", now + 291}}) {
    EXPECT_FALSE(other == ticket);
  }
  for (const char* key : {"ticket", "code", "expiresAt"}) {
    json::Value partial = written;
    partial.erase(key);
    EXPECT_FAILURE(QuickPairTicket::fromJson(partial), json::JsonError::missingKey);
  }

  const DeviceIdentity joiner = testing::fixedIdentity(2, 2);
  const PairRequest request = PairRequest::create(joiner, now);
  const json::Value claimJson = json::parse(R"({"ticket":"00000000-0000-4000-8000-000000000007",)"
                                            R"("sponsor":"00000000-0000-4000-8000-000000000101",)"
                                            R"("expiresAt":1800000300,"extra":true,"request":)" +
                                            json::write(request.toJson()) + "}");
  const QuickPairClaim claim = QuickPairClaim::fromJson(claimJson);
  EXPECT_EQ(claim.ticket, uuidOf(7));
  EXPECT_EQ(claim.sponsor, uuidOf(0x101));
  EXPECT_EQ(claim.expiresAt, now + 300);
  EXPECT_EQ(claim.request.encoded(), request.encoded());
  claim.request.validate(now);
  for (const char* key : {"ticket", "sponsor", "expiresAt", "request"}) {
    json::Value partial = claimJson;
    partial.erase(key);
    EXPECT_FAILURE(QuickPairClaim::fromJson(partial), json::JsonError::missingKey);
  }
}

}  // namespace
}  // namespace quillix
