#include "platform/crypto/x25519.h"

#include <gtest/gtest.h>

#include "platform/crypto/crypto_error.h"
#include "platform/encoding/hex.h"
#include "testing/expect_failure.h"

namespace quillix::crypto {
namespace {

using encoding::fromHex;
using encoding::hex;

std::string multiply(std::string_view scalar, std::string_view point) {
  return hex(X25519PrivateKey::fromRaw(fromHex(scalar)).sharedSecret(X25519PublicKey::fromRaw(fromHex(point))).bytes());
}

TEST(X25519, ScalarMultiplicationVectors) {
  // RFC 7748 section 5.2; the second point has its top bit set, which must be ignored.
  EXPECT_EQ(multiply("a546e36bf0527c9d3b16154b82465edd62144c0ac1fc5a18506a2244ba449ac4",
                     "e6db6867583030db3594c1a424b15f7c726624ec26b3353b10a903a6d0ab1c4c"),
            "c3da55379de9c6908e94ea4df28d084f32eccf03491c71f754b4075577a28552");
  EXPECT_EQ(multiply("4b66e9d4d1b4673c5ad22691957d6af5c11b6421e0ea01d42ca4169e7918ba0d",
                     "e5210f12786811d3f4b7959d0538ae2c31dbe7106fc03c3efc4cd549c715a493"),
            "95cbde9476e8907d7aade45cb4b873f88b595a68799fa152e6f8f7647aac7957");
}

TEST(X25519, IteratedVectors) {
  std::string k = "0900000000000000000000000000000000000000000000000000000000000000";
  std::string u = k;
  for (int i = 1; i <= 1000; ++i) {
    std::string next = multiply(k, u);
    u = k;
    k = next;
    if (i == 1) {
      EXPECT_EQ(k, "422c8e7a6227d7bca1350b3e2bb7279f7897b87bb6854b783c60e80311ae3079");
    }
  }
  EXPECT_EQ(k, "684cf59ba83309552800ef566f2f4d3c1c3887c49360e3875f2eb94d99532c51");
}

TEST(X25519, DiffieHellmanVector) {
  // RFC 7748 section 6.1.
  X25519PrivateKey alice =
      X25519PrivateKey::fromRaw(fromHex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a"));
  X25519PrivateKey bob =
      X25519PrivateKey::fromRaw(fromHex("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb"));
  EXPECT_EQ(hex(alice.publicKey().raw()), "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
  EXPECT_EQ(hex(bob.publicKey().raw()), "de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f");
  const std::string shared = "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742";
  EXPECT_EQ(hex(alice.sharedSecret(bob.publicKey()).bytes()), shared);
  EXPECT_EQ(hex(bob.sharedSecret(alice.publicKey()).bytes()), shared);
}

TEST(X25519, LowOrderPointsGiveNoSecret) {
  X25519PrivateKey key = X25519PrivateKey::generate();
  for (std::string_view point : {
           "0000000000000000000000000000000000000000000000000000000000000000",
           "0100000000000000000000000000000000000000000000000000000000000000",
           "e0eb7a7c3b41b8ae1656e3faf19fc46ada098deb9c32b1fd866205165f49b800",
           "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
       }) {
    EXPECT_FAILURE(key.sharedSecret(X25519PublicKey::fromRaw(fromHex(point))), CryptoError::lowOrderPoint);
  }
}

TEST(X25519, SizesAreChecked) {
  EXPECT_FAILURE(X25519PrivateKey::fromRaw(Bytes(31)), CryptoError::incorrectKeySize);
  EXPECT_FAILURE(X25519PublicKey::fromRaw(Bytes(33)), CryptoError::incorrectKeySize);
  X25519PrivateKey key = X25519PrivateKey::generate();
  EXPECT_EQ(X25519PrivateKey::fromRaw(key.raw()).publicKey(), key.publicKey());
}

}  // namespace
}  // namespace quillix::crypto
