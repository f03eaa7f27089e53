#pragma once

#include <cstddef>

#include "platform/bytes.h"
#include "platform/crypto/symmetric_key.h"

namespace quillix::crypto {

// Authenticated encryption with additional data. A sealed box is the
// combined layout nonce (12) ‖ ciphertext (as long as the plaintext) ‖ tag (16).
// Keys are 256 bits (else `incorrectKeySize`); a nonce other than 12 bytes or
// a box shorter than nonce + tag fails with `incorrectParameterSize`; a box
// that does not authenticate fails with `authenticationFailure`.
inline constexpr std::size_t kAeadNonceSize = 12;
inline constexpr std::size_t kAeadTagSize = 16;

enum class AeadCipher { chaCha20Poly1305, aes256Gcm };

// Seals under a fresh random nonce.
Bytes seal(AeadCipher cipher, const SymmetricKey& key, ByteView plaintext, ByteView additionalData);
// Seals under the given nonce; the caller guarantees it is never reused with the key.
Bytes seal(AeadCipher cipher, const SymmetricKey& key, ByteView plaintext, ByteView additionalData,
           ByteView nonce);
Bytes open(AeadCipher cipher, const SymmetricKey& key, ByteView box, ByteView additionalData);

namespace chaChaPoly {
inline Bytes seal(const SymmetricKey& key, ByteView plaintext, ByteView additionalData) {
  return crypto::seal(AeadCipher::chaCha20Poly1305, key, plaintext, additionalData);
}
inline Bytes seal(const SymmetricKey& key, ByteView plaintext, ByteView additionalData, ByteView nonce) {
  return crypto::seal(AeadCipher::chaCha20Poly1305, key, plaintext, additionalData, nonce);
}
inline Bytes open(const SymmetricKey& key, ByteView box, ByteView additionalData) {
  return crypto::open(AeadCipher::chaCha20Poly1305, key, box, additionalData);
}
}  // namespace chaChaPoly

namespace aesGcm {
inline Bytes seal(const SymmetricKey& key, ByteView plaintext, ByteView additionalData) {
  return crypto::seal(AeadCipher::aes256Gcm, key, plaintext, additionalData);
}
inline Bytes seal(const SymmetricKey& key, ByteView plaintext, ByteView additionalData, ByteView nonce) {
  return crypto::seal(AeadCipher::aes256Gcm, key, plaintext, additionalData, nonce);
}
inline Bytes open(const SymmetricKey& key, ByteView box, ByteView additionalData) {
  return crypto::open(AeadCipher::aes256Gcm, key, box, additionalData);
}
}  // namespace aesGcm

}  // namespace quillix::crypto
