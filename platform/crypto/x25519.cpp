#include "platform/crypto/x25519.h"

#include <openssl/crypto.h>

#include <memory>

#include "platform/crypto/crypto_error.h"
#include "platform/crypto/raw_key.h"
#include "platform/failure.h"

namespace quillix::crypto {

X25519PublicKey X25519PublicKey::fromRaw(ByteView raw) {
  if (raw.size() != kX25519KeySize) fail(CryptoError::incorrectKeySize);
  return X25519PublicKey(Bytes(raw.begin(), raw.end()));
}

X25519PrivateKey X25519PrivateKey::generate() { return fromRaw(SymmetricKey::random().bytes()); }

X25519PrivateKey X25519PrivateKey::fromRaw(ByteView raw) {
  if (raw.size() != kX25519KeySize) fail(CryptoError::incorrectKeySize);
  KeyHandle key = privateKeyHandle(EVP_PKEY_X25519, raw);
  return X25519PrivateKey(SymmetricKey(raw), X25519PublicKey(rawPublicKey(key.get())));
}

SymmetricKey X25519PrivateKey::sharedSecret(const X25519PublicKey& peer) const {
  KeyHandle own = privateKeyHandle(EVP_PKEY_X25519, scalar_.bytes());
  KeyHandle other = publicKeyHandle(EVP_PKEY_X25519, peer.raw());
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(EVP_PKEY_CTX_new(own.get(), nullptr),
                                                                     EVP_PKEY_CTX_free);
  if (!context || EVP_PKEY_derive_init(context.get()) != 1) fail(CryptoError::libraryFailure);
  if (EVP_PKEY_derive_set_peer(context.get(), other.get()) != 1) fail(CryptoError::invalidPublicKey);
  Bytes secret(kX25519KeySize);
  std::size_t size = secret.size();
  // The library itself refuses an all-zero result; either way it is the
  // peer's low-order point.
  if (EVP_PKEY_derive(context.get(), secret.data(), &size) != 1) fail(CryptoError::lowOrderPoint);
  if (size != kX25519KeySize) fail(CryptoError::libraryFailure);
  // Constant time: how far a scan gets must not tell anything about the secret.
  static const std::uint8_t kZeros[kX25519KeySize] = {};
  if (CRYPTO_memcmp(secret.data(), kZeros, kX25519KeySize) == 0) fail(CryptoError::lowOrderPoint);
  return SymmetricKey(std::move(secret));
}

}  // namespace quillix::crypto
