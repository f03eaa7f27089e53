#include "platform/crypto/random.h"

#include <openssl/rand.h>

#include <climits>

#include "platform/crypto/crypto_error.h"
#include "platform/failure.h"

namespace quillix::crypto {

void fillRandom(std::span<std::uint8_t> out) {
  while (!out.empty()) {
    std::size_t chunk = std::min<std::size_t>(out.size(), INT_MAX);
    if (RAND_bytes(out.data(), static_cast<int>(chunk)) != 1) fail(CryptoError::randomFailure);
    out = out.subspan(chunk);
  }
}

Bytes randomBytes(std::size_t count) {
  Bytes bytes(count);
  fillRandom(bytes);
  return bytes;
}

}  // namespace quillix::crypto
