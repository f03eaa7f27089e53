#pragma once

#include <cstddef>

#include "platform/bytes.h"
#include "platform/crypto/symmetric_key.h"

namespace quillix::crypto {

// HKDF with SHA-256 (RFC 5869): extract with `salt`, expand with `info` to
// `length` bytes (1 to 8160, else `incorrectParameterSize`).
SymmetricKey hkdfSha256(ByteView inputKey, ByteView salt, ByteView info, std::size_t length);

}  // namespace quillix::crypto
