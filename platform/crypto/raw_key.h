#pragma once

#include <openssl/evp.h>

#include <memory>

#include "platform/bytes.h"

namespace quillix::crypto {

// Library key objects built from raw bytes, shared by the Curve25519 keys.
// Only the cryptography layer's own sources include this.
using KeyHandle = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

KeyHandle privateKeyHandle(int type, ByteView raw);
KeyHandle publicKeyHandle(int type, ByteView raw);
Bytes rawPublicKey(const EVP_PKEY* key);

}  // namespace quillix::crypto
