#include "platform/crypto/aead.h"

#include <gtest/gtest.h>

#include "platform/crypto/crypto_error.h"
#include "platform/encoding/hex.h"
#include "testing/expect_failure.h"

namespace quillix::crypto {
namespace {

using encoding::fromHex;
using encoding::hex;

struct Vector {
  AeadCipher cipher;
  std::string_view key, nonce, additionalData, plaintext, ciphertext, tag;
};

const Vector kVectors[] = {
    // RFC 8439 section 2.8.2.
    {AeadCipher::chaCha20Poly1305, "808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9f",
     "070000004041424344454647", "50515253c0c1c2c3c4c5c6c7",
     "4c616469657320616e642047656e746c656d656e206f662074686520636c617373206f66202739393a204966204920636f756c64206f6666657220796f75206f6e6c79206f6e652074697020666f7220746865206675747572652c2073756e73637265656e20776f756c642062652069742e",
     "d31a8d34648e60db7b86afbc53ef7ec2a4aded51296e08fea9e2b5a736ee62d63dbea45e8ca9671282fafb69da92728b1a71de0a9e060b2905d6a5b67ecd3b3692ddbd7f2d778b8c9803aee328091b58fab324e4fad675945585808b4831d7bc3ff4def08e4b7a9de576d26586cec64b6116",
     "1ae10b594f09e26a7e902ecbd0600691"},
    // Test case 16 of the original GCM paper: 256-bit key with additional data.
    {AeadCipher::aes256Gcm, "feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308",
     "cafebabefacedbaddecaf888", "feedfacedeadbeeffeedfacedeadbeefabaddad2",
     "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b39",
     "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662",
     "76fc6ece0f4e1768cddf8853bb2d551b"},
};

TEST(Aead, PublishedVectorsInCombinedLayout) {
  for (const Vector& v : kVectors) {
    SymmetricKey key(fromHex(v.key));
    std::string combined = std::string(v.nonce) + std::string(v.ciphertext) + std::string(v.tag);
    EXPECT_EQ(hex(seal(v.cipher, key, fromHex(v.plaintext), fromHex(v.additionalData), fromHex(v.nonce))), combined);
    EXPECT_EQ(hex(open(v.cipher, key, fromHex(combined), fromHex(v.additionalData))), v.plaintext);
  }
}

class AeadTampering : public ::testing::TestWithParam<AeadCipher> {
 protected:
  SymmetricKey key = SymmetricKey::random();
  Bytes additionalData = bytesOf("Quillix/replica-record/v1");
  Bytes plaintext = bytesOf("\xE5\xA2\xA8\xE8\x88\x9F");
  Bytes box = seal(GetParam(), key, plaintext, additionalData);
};

TEST_P(AeadTampering, AnyFlippedByteFailsAuthentication) {
  ASSERT_EQ(box.size(), kAeadNonceSize + plaintext.size() + kAeadTagSize);
  EXPECT_EQ(open(GetParam(), key, box, additionalData), plaintext);
  for (std::size_t i = 0; i < box.size(); ++i) {  // nonce, ciphertext and tag bytes alike
    Bytes altered = box;
    altered[i] ^= 0x80;
    EXPECT_FAILURE(open(GetParam(), key, altered, additionalData), CryptoError::authenticationFailure);
  }
  Bytes otherData = additionalData;
  otherData[0] ^= 0x01;
  EXPECT_FAILURE(open(GetParam(), key, box, otherData), CryptoError::authenticationFailure);
  EXPECT_FAILURE(open(GetParam(), SymmetricKey::random(), box, additionalData), CryptoError::authenticationFailure);
}

TEST_P(AeadTampering, ShortBoxIsMalformedNotForged) {
  EXPECT_FAILURE(open(GetParam(), key, ByteView(box).first(27), additionalData), CryptoError::incorrectParameterSize);
  Bytes empty = seal(GetParam(), key, {}, additionalData);
  ASSERT_EQ(empty.size(), 28u);
  EXPECT_EQ(open(GetParam(), key, empty, additionalData), Bytes{});
}

TEST_P(AeadTampering, KeyAndNonceSizesAreChecked) {
  EXPECT_FAILURE(seal(GetParam(), SymmetricKey(Bytes(16)), plaintext, {}), CryptoError::incorrectKeySize);
  EXPECT_FAILURE(open(GetParam(), SymmetricKey(Bytes(31)), box, {}), CryptoError::incorrectKeySize);
  EXPECT_FAILURE(seal(GetParam(), key, plaintext, {}, Bytes(8)), CryptoError::incorrectParameterSize);
}

TEST_P(AeadTampering, FreshNonceEverySeal) {
  Bytes again = seal(GetParam(), key, plaintext, additionalData);
  EXPECT_NE(Bytes(box.begin(), box.begin() + 12), Bytes(again.begin(), again.begin() + 12));
}

INSTANTIATE_TEST_SUITE_P(BothCiphers, AeadTampering,
                         ::testing::Values(AeadCipher::chaCha20Poly1305, AeadCipher::aes256Gcm),
                         [](const auto& info) {
                           return info.param == AeadCipher::chaCha20Poly1305 ? "chaCha20Poly1305" : "aes256Gcm";
                         });

TEST(Aead, NamedWrappersPickTheirCipher) {
  SymmetricKey key = SymmetricKey::random();
  Bytes box = chaChaPoly::seal(key, bytesOf("x"), {});
  EXPECT_EQ(chaChaPoly::open(key, box, {}), bytesOf("x"));
  EXPECT_FAILURE(aesGcm::open(key, box, {}), CryptoError::authenticationFailure);
  EXPECT_EQ(aesGcm::open(key, aesGcm::seal(key, bytesOf("y"), {}), {}), bytesOf("y"));
}

}  // namespace
}  // namespace quillix::crypto
