#include <gtest/gtest.h>

#include "platform/crypto/crypto_error.h"
#include "platform/crypto/hkdf.h"
#include "platform/crypto/hmac.h"
#include "platform/encoding/hex.h"
#include "testing/expect_failure.h"

namespace quillix::crypto {
namespace {

using encoding::fromHex;
using encoding::hex;

Bytes run(std::uint8_t first, std::uint8_t last) {
  Bytes out;
  for (int b = first; b <= last; ++b) out.push_back(std::uint8_t(b));
  return out;
}

TEST(Hkdf, Rfc5869Sha256Cases) {
  struct Case {
    Bytes inputKey, salt, info;
    std::size_t length;
    std::string_view output;
  };
  const Case cases[] = {
      {Bytes(22, 0x0b), run(0x00, 0x0c), run(0xf0, 0xf9), 42,
       "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865"},
      {run(0x00, 0x4f), run(0x60, 0xaf), run(0xb0, 0xff), 82,
       "b11e398dc80327a1c8e7f78c596a49344f012eda2d4efad8a050cc4c19afa97c59045a99cac7827271cb41c65e590e09da3275600c2f09b8367793a9aca3db71cc30c58179ec3e87c14c01d5c1f3434f1d87"},
      {Bytes(22, 0x0b), {}, {}, 42,
       "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8"},
  };
  for (const Case& c : cases) EXPECT_EQ(hex(hkdfSha256(c.inputKey, c.salt, c.info, c.length).bytes()), c.output);
}

TEST(Hkdf, OutputLengthIsBounded) {
  EXPECT_EQ(hkdfSha256(Bytes(32, 1), {}, {}, 8160).bytes().size(), 8160u);
  EXPECT_FAILURE(hkdfSha256(Bytes(32, 1), {}, {}, 8161), CryptoError::incorrectParameterSize);
  EXPECT_FAILURE(hkdfSha256(Bytes(32, 1), {}, {}, 0), CryptoError::incorrectParameterSize);
}

TEST(Hmac, Rfc4231Sha256Cases) {
  EXPECT_EQ(hex(hmacSha256(SymmetricKey(Bytes(20, 0x0b)), bytesOf("Hi There"))),
            "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
  EXPECT_EQ(hex(hmacSha256(SymmetricKey(bytesOf("Jefe")), bytesOf("what do ya want for nothing?"))),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  // A key longer than the block is hashed first.
  EXPECT_EQ(hex(hmacSha256(SymmetricKey(Bytes(131, 0xaa)),
                           bytesOf("Test Using Larger Than Block-Size Key - Hash Key First"))),
            "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
}

TEST(Hmac, EmptyKeyAndMessage) {
  EXPECT_EQ(hex(hmacSha256(SymmetricKey(Bytes{}), {})),
            "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad");
}

}  // namespace
}  // namespace quillix::crypto
