#include "platform/crypto/sha256.h"

#include <openssl/evp.h>

#include "platform/crypto/crypto_error.h"
#include "platform/failure.h"

namespace quillix::crypto {

namespace {

// Fetched once: finding the implementation again costs more than hashing a
// short text, and digests are taken for every candidate shown.
const EVP_MD* sha256Digest() {
  static EVP_MD* const digest = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  return digest;
}

}  // namespace

Bytes sha256(ByteView data) {
  Bytes digest(kSha256Size);
  unsigned int size = 0;
  const EVP_MD* method = sha256Digest();
  if (method == nullptr || EVP_Digest(data.data(), data.size(), digest.data(), &size, method, nullptr) != 1 ||
      size != kSha256Size) {
    fail(CryptoError::libraryFailure);
  }
  return digest;
}

}  // namespace quillix::crypto
