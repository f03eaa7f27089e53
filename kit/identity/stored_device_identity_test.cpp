#include "kit/identity/stored_device_identity.h"

#include <gtest/gtest.h>

#include "kit/identity/device_identity.h"
#include "kit/identity/identity_store_error.h"
#include "platform/json/json.h"
#include "platform/json/json_error.h"
#include "testing/expect_failure.h"

namespace quillix {
namespace {

StoredDeviceIdentity sample() {
  return StoredDeviceIdentity{
      .version = 1,
      .device = encoding::Uuid::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"),
      .signingSeed = Bytes(32, 0x01),
      .ownerID = encoding::Uuid::parse("0F5B1C2D-3E4F-4A5B-8C6D-7E8F9A0B1C2D"),
      .ownerSigningSeed = Bytes(32, 0x02),
      .exchangeSecret = Bytes(32, 0x03),
      .storageKey = Bytes(32, 0x04),
      .reservedSequence = 18446744073709551615ull,
  };
}

TEST(StoredDeviceIdentity, JsonFormHasTheEightKeysAndRoundTrips) {
  StoredDeviceIdentity record = sample();
  json::Value written = json::parse(record.encoded());
  EXPECT_EQ(written.size(), 8u);
  EXPECT_EQ(written["device"], "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
  EXPECT_EQ(written["signingSeed"].get<std::string>().size(), 44u);
  EXPECT_EQ(written["reservedSequence"].get<std::uint64_t>(), 18446744073709551615ull);
  EXPECT_EQ(StoredDeviceIdentity::decoded(record.encoded()), record);
}

TEST(StoredDeviceIdentity, ReaderAcceptsAnyOrderAndLowerCaseIdentifiers) {
  std::string key = "AQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQE=";
  std::string text = R"({"reservedSequence":7,"storageKey":")" + key + R"(","exchangeSecret":")" + key +
                     R"(","ownerSigningSeed":")" + key + R"(","ownerID":"0f5b1c2d-3e4f-4a5b-8c6d-7e8f9a0b1c2d",)" +
                     R"("signingSeed":")" + key + R"(","device":"e621e1f8-c36c-495a-93fc-0c247a3e6e5f","version":1})";
  StoredDeviceIdentity record = StoredDeviceIdentity::decoded(bytesOf(text));
  EXPECT_EQ(record.reservedSequence, 7u);
  EXPECT_EQ(record.device, sample().device);
  EXPECT_EQ(record.storageKey, Bytes(32, 0x01));
  record.validate();
}

TEST(StoredDeviceIdentity, MalformedRecordsFailWithTheJsonError) {
  json::Value record = json::parse(sample().encoded());
  auto with = [&](std::string_view key, json::Value value) {
    json::Value changed = record;
    changed[std::string(key)] = value;
    return bytesOf(json::write(changed));
  };
  json::Value missing = record;
  missing.erase("ownerID");
  EXPECT_FAILURE(StoredDeviceIdentity::decoded(bytesOf(json::write(missing))), json::JsonError::missingKey);
  EXPECT_FAILURE(StoredDeviceIdentity::decoded(bytesOf("{\"version\":1")), json::JsonError::malformed);
  EXPECT_FAILURE(StoredDeviceIdentity::decoded(with("version", 256)), json::JsonError::invalidValue);
  EXPECT_FAILURE(StoredDeviceIdentity::decoded(with("reservedSequence", -1)), json::JsonError::invalidValue);
  EXPECT_FAILURE(StoredDeviceIdentity::decoded(with("storageKey", "not base64")), json::JsonError::invalidValue);
  EXPECT_FAILURE(StoredDeviceIdentity::decoded(with("device", nullptr)), json::JsonError::nullValue);
}

TEST(StoredDeviceIdentity, WrongVersionOrKeyLengthIsCorrupt) {
  StoredDeviceIdentity record = sample();
  record.version = 2;
  EXPECT_FAILURE(record.validate(), IdentityStoreError::corrupt);
  EXPECT_FAILURE(DeviceIdentity{record}, IdentityStoreError::corrupt);
  for (Bytes StoredDeviceIdentity::*key : {&StoredDeviceIdentity::signingSeed, &StoredDeviceIdentity::ownerSigningSeed,
                                          &StoredDeviceIdentity::exchangeSecret, &StoredDeviceIdentity::storageKey}) {
    for (std::size_t size : {31u, 33u, 0u}) {
      StoredDeviceIdentity shortened = sample();
      (shortened.*key).resize(size);
      EXPECT_FAILURE(shortened.validate(), IdentityStoreError::corrupt);
    }
  }
}

TEST(DeviceIdentity, KeysComeFromTheRecord) {
  DeviceIdentity identity(sample());
  EXPECT_EQ(identity.device(), sample().device);
  EXPECT_EQ(identity.ownerID(), sample().ownerID);
  EXPECT_EQ(Bytes(identity.signingKey().seed().begin(), identity.signingKey().seed().end()), Bytes(32, 0x01));
  EXPECT_EQ(identity.ownerSigningKey().publicKey(),
            crypto::Ed25519PrivateKey::fromSeed(Bytes(32, 0x02)).publicKey());
  EXPECT_EQ(identity.exchangeKey().publicKey(), crypto::X25519PrivateKey::fromRaw(Bytes(32, 0x03)).publicKey());
  EXPECT_EQ(identity.storageKey().bitCount(), 256u);
}

}  // namespace
}  // namespace quillix
