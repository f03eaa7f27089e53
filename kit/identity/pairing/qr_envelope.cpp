#include "kit/identity/pairing/qr_envelope.h"

#include <string_view>

#include "platform/crypto/aead.h"
#include "platform/crypto/sha256.h"

namespace quillix::qrEnvelope {
namespace {

// Set by the build (QUILLIX_QR_ENVELOPE_LABEL, exactly 44 characters).
constexpr std::string_view label = QUILLIX_QR_ENVELOPE_LABEL;
static_assert(label.size() == 44);

constexpr std::string_view additionalData = "KestrowInput/qr-envelope/v2";

const crypto::SymmetricKey& key() {
  static const crypto::SymmetricKey derived(crypto::sha256(bytesOf(label)));
  return derived;
}

}  // namespace

Bytes seal(ByteView json) { return crypto::aesGcm::seal(key(), json, bytesOf(additionalData)); }

Bytes open(ByteView sealed) { return crypto::aesGcm::open(key(), sealed, bytesOf(additionalData)); }

}  // namespace quillix::qrEnvelope
