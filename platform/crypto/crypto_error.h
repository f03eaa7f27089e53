#pragma once

namespace quillix::crypto {

// Failures of the cryptography layer. A box that fails authentication is
// `authenticationFailure`; a box too short to hold nonce and tag is
// `incorrectParameterSize`, so callers can tell tampering from malformed input.
enum class CryptoError {
  incorrectKeySize,
  incorrectParameterSize,
  authenticationFailure,
  invalidPublicKey,
  lowOrderPoint,
  randomFailure,
  libraryFailure,
};

}  // namespace quillix::crypto
