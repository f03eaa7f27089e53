#pragma once

#include "platform/bytes.h"

namespace quillix {

// The wrapping of a quick-pair record: AES-256-GCM under the SHA-256 of a
// build-time label that every client shares. It hides the record from a
// casual look at the link and nothing more; the record's secret is exactly
// as private as the QR image itself.
namespace qrEnvelope {

// nonce ‖ ciphertext ‖ tag, under a fresh nonce.
Bytes seal(ByteView json);
// The cipher's own errors pass through: a short box is
// crypto::CryptoError::incorrectParameterSize, a wrong tag authenticationFailure.
Bytes open(ByteView sealed);

}  // namespace qrEnvelope
}  // namespace quillix
