#include "platform/crypto/sha256.h"

#include <openssl/evp.h>

#include "platform/crypto/crypto_error.h"
#include "platform/failure.h"

namespace quillix::crypto {

Bytes sha256(ByteView data) {
  Bytes digest(kSha256Size);
  unsigned int size = 0;
  if (EVP_Digest(data.data(), data.size(), digest.data(), &size, EVP_sha256(), nullptr) != 1 ||
      size != kSha256Size) {
    fail(CryptoError::libraryFailure);
  }
  return digest;
}

}  // namespace quillix::crypto
