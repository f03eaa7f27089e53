#include "platform/crypto/symmetric_key.h"

#include <openssl/crypto.h>

#include "platform/crypto/crypto_error.h"
#include "platform/crypto/random.h"
#include "platform/failure.h"

namespace quillix::crypto {

SymmetricKey SymmetricKey::random(std::size_t bits) {
  if (bits == 0 || bits % 8 != 0) fail(CryptoError::incorrectKeySize);
  return SymmetricKey(randomBytes(bits / 8));
}

SymmetricKey& SymmetricKey::operator=(const SymmetricKey& other) {
  if (this != &other) {
    wipe();
    bytes_ = other.bytes_;
  }
  return *this;
}

SymmetricKey& SymmetricKey::operator=(SymmetricKey&& other) noexcept {
  if (this != &other) {
    wipe();
    bytes_ = std::move(other.bytes_);
  }
  return *this;
}

SymmetricKey::~SymmetricKey() { wipe(); }

void SymmetricKey::wipe() noexcept {
  if (!bytes_.empty()) OPENSSL_cleanse(bytes_.data(), bytes_.size());
}

}  // namespace quillix::crypto
