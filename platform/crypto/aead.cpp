#include "platform/crypto/aead.h"

#include <openssl/evp.h>

#include <climits>
#include <memory>

#include "platform/crypto/crypto_error.h"
#include "platform/crypto/random.h"
#include "platform/failure.h"

namespace quillix::crypto {
namespace {

constexpr std::size_t kKeySize = 32;

using Context = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

const EVP_CIPHER* algorithm(AeadCipher cipher) {
  return cipher == AeadCipher::chaCha20Poly1305 ? EVP_chacha20_poly1305() : EVP_aes_256_gcm();
}

void check(int result) {
  if (result != 1) fail(CryptoError::libraryFailure);
}

// The library takes int lengths; nothing this system seals comes near that.
int lengthOf(ByteView bytes) {
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) fail(CryptoError::incorrectParameterSize);
  return static_cast<int>(bytes.size());
}

void requireKey(const SymmetricKey& key) {
  if (key.bytes().size() != kKeySize) fail(CryptoError::incorrectKeySize);
}

Context start(AeadCipher cipher, const SymmetricKey& key, ByteView nonce, bool encrypting) {
  requireKey(key);
  if (nonce.size() != kAeadNonceSize) fail(CryptoError::incorrectParameterSize);
  Context context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  if (!context) fail(CryptoError::libraryFailure);
  check(EVP_CipherInit_ex(context.get(), algorithm(cipher), nullptr, nullptr, nullptr, encrypting ? 1 : 0));
  check(EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_AEAD_SET_IVLEN, int(kAeadNonceSize), nullptr));
  check(EVP_CipherInit_ex(context.get(), nullptr, nullptr, key.bytes().data(), nonce.data(), -1));
  return context;
}

void feedAdditionalData(EVP_CIPHER_CTX* context, ByteView additionalData) {
  if (additionalData.empty()) return;
  int written = 0;
  check(EVP_CipherUpdate(context, nullptr, &written, additionalData.data(), lengthOf(additionalData)));
}

// Ends the stream; these ciphers write nothing at the end.
bool finish(EVP_CIPHER_CTX* context) {
  std::uint8_t unused[kAeadTagSize];
  int written = 0;
  return EVP_CipherFinal_ex(context, unused, &written) == 1 && written == 0;
}

// Runs the cipher over `input` into `output` (same length).
void transform(EVP_CIPHER_CTX* context, ByteView input, std::uint8_t* output) {
  if (input.empty()) return;
  int written = 0;
  check(EVP_CipherUpdate(context, output, &written, input.data(), lengthOf(input)));
  if (static_cast<std::size_t>(written) != input.size()) fail(CryptoError::libraryFailure);
}

}  // namespace

Bytes seal(AeadCipher cipher, const SymmetricKey& key, ByteView plaintext, ByteView additionalData) {
  return seal(cipher, key, plaintext, additionalData, randomBytes(kAeadNonceSize));
}

Bytes seal(AeadCipher cipher, const SymmetricKey& key, ByteView plaintext, ByteView additionalData,
           ByteView nonce) {
  Context context = start(cipher, key, nonce, true);
  Bytes box(kAeadNonceSize + plaintext.size() + kAeadTagSize);
  std::copy(nonce.begin(), nonce.end(), box.begin());
  feedAdditionalData(context.get(), additionalData);
  transform(context.get(), plaintext, box.data() + kAeadNonceSize);
  if (!finish(context.get())) fail(CryptoError::libraryFailure);
  check(EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_AEAD_GET_TAG, int(kAeadTagSize),
                            box.data() + kAeadNonceSize + plaintext.size()));
  return box;
}

Bytes open(AeadCipher cipher, const SymmetricKey& key, ByteView box, ByteView additionalData) {
  requireKey(key);
  if (box.size() < kAeadNonceSize + kAeadTagSize) fail(CryptoError::incorrectParameterSize);
  ByteView nonce = box.first(kAeadNonceSize);
  ByteView ciphertext = box.subspan(kAeadNonceSize, box.size() - kAeadNonceSize - kAeadTagSize);
  Bytes tag(box.end() - kAeadTagSize, box.end());
  Context context = start(cipher, key, nonce, false);
  Bytes plaintext(ciphertext.size());
  feedAdditionalData(context.get(), additionalData);
  transform(context.get(), ciphertext, plaintext.data());
  check(EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_AEAD_SET_TAG, int(kAeadTagSize), tag.data()));
  if (!finish(context.get())) fail(CryptoError::authenticationFailure);
  return plaintext;
}

}  // namespace quillix::crypto
