#pragma once

#include "platform/bytes.h"
#include "platform/crypto/symmetric_key.h"

namespace quillix::crypto {

// HMAC-SHA256 (RFC 2104) of `message` under `key`: 32 bytes.
Bytes hmacSha256(const SymmetricKey& key, ByteView message);

}  // namespace quillix::crypto
