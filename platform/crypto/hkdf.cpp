#include "platform/crypto/hkdf.h"

#include <openssl/core_names.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

#include <memory>

#include "platform/crypto/crypto_error.h"
#include "platform/crypto/sha256.h"
#include "platform/failure.h"

namespace quillix::crypto {
namespace {

constexpr std::size_t kMaximumLength = 255 * kSha256Size;

OSSL_PARAM octets(const char* name, ByteView bytes) {
  static std::uint8_t empty = 0;
  return OSSL_PARAM_construct_octet_string(
      name, bytes.empty() ? &empty : const_cast<std::uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace

SymmetricKey hkdfSha256(ByteView inputKey, ByteView salt, ByteView info, std::size_t length) {
  if (length == 0 || length > kMaximumLength) fail(CryptoError::incorrectParameterSize);
  std::unique_ptr<EVP_KDF, decltype(&EVP_KDF_free)> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr), EVP_KDF_free);
  if (!kdf) fail(CryptoError::libraryFailure);
  std::unique_ptr<EVP_KDF_CTX, decltype(&EVP_KDF_CTX_free)> context(EVP_KDF_CTX_new(kdf.get()),
                                                                   EVP_KDF_CTX_free);
  if (!context) fail(CryptoError::libraryFailure);
  char digest[] = "SHA256";
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
      octets(OSSL_KDF_PARAM_KEY, inputKey),
      octets(OSSL_KDF_PARAM_SALT, salt),
      octets(OSSL_KDF_PARAM_INFO, info),
      OSSL_PARAM_construct_end(),
  };
  Bytes output(length);
  if (EVP_KDF_derive(context.get(), output.data(), length, params) != 1) fail(CryptoError::libraryFailure);
  return SymmetricKey(std::move(output));
}

}  // namespace quillix::crypto
