#pragma once

namespace quillix {

// The error of group keys, the pairing handshake, join links and quick
// pairing. The order of the cases is fixed.
enum class PairingError { malformed, expired, invalidSignature, wrongRecipient, confirmationMismatch };

}  // namespace quillix
