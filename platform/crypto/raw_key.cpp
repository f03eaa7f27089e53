#include "platform/crypto/raw_key.h"

#include "platform/crypto/crypto_error.h"
#include "platform/failure.h"

namespace quillix::crypto {

KeyHandle privateKeyHandle(int type, ByteView raw) {
  KeyHandle key(EVP_PKEY_new_raw_private_key(type, nullptr, raw.data(), raw.size()), EVP_PKEY_free);
  if (!key) fail(CryptoError::libraryFailure);
  return key;
}

KeyHandle publicKeyHandle(int type, ByteView raw) {
  KeyHandle key(EVP_PKEY_new_raw_public_key(type, nullptr, raw.data(), raw.size()), EVP_PKEY_free);
  if (!key) fail(CryptoError::invalidPublicKey);
  return key;
}

Bytes rawPublicKey(const EVP_PKEY* key) {
  Bytes raw(32);
  std::size_t size = raw.size();
  if (EVP_PKEY_get_raw_public_key(key, raw.data(), &size) != 1 || size != raw.size()) {
    fail(CryptoError::libraryFailure);
  }
  return raw;
}

}  // namespace quillix::crypto
