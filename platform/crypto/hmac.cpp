#include "platform/crypto/hmac.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "platform/crypto/crypto_error.h"
#include "platform/crypto/sha256.h"
#include "platform/failure.h"

namespace quillix::crypto {

Bytes hmacSha256(const SymmetricKey& key, ByteView message) {
  static const std::uint8_t kEmpty = 0;
  ByteView keyBytes = key.bytes();
  Bytes mac(kSha256Size);
  unsigned int size = 0;
  if (HMAC(EVP_sha256(), keyBytes.empty() ? &kEmpty : keyBytes.data(), static_cast<int>(keyBytes.size()),
           message.empty() ? &kEmpty : message.data(), message.size(), mac.data(), &size) == nullptr ||
      size != kSha256Size) {
    fail(CryptoError::libraryFailure);
  }
  return mac;
}

}  // namespace quillix::crypto
