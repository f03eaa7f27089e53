#pragma once

#include "kit/identity/stored_device_identity.h"
#include "platform/crypto/ed25519.h"
#include "platform/crypto/symmetric_key.h"
#include "platform/crypto/x25519.h"
#include "platform/encoding/uuid.h"

namespace quillix {

// A device's identifiers and keys, built from its stored record.
class DeviceIdentity {
 public:
  // Validates the record (`corrupt`); a key the cryptography layer refuses
  // fails with that layer's error.
  explicit DeviceIdentity(const StoredDeviceIdentity& record);

  const encoding::Uuid& device() const { return device_; }
  const crypto::Ed25519PrivateKey& signingKey() const { return signingKey_; }
  const encoding::Uuid& ownerID() const { return ownerID_; }
  const crypto::Ed25519PrivateKey& ownerSigningKey() const { return ownerSigningKey_; }
  const crypto::X25519PrivateKey& exchangeKey() const { return exchangeKey_; }
  const crypto::SymmetricKey& storageKey() const { return storageKey_; }

 private:
  encoding::Uuid device_;
  crypto::Ed25519PrivateKey signingKey_;
  encoding::Uuid ownerID_;
  crypto::Ed25519PrivateKey ownerSigningKey_;
  crypto::X25519PrivateKey exchangeKey_;
  crypto::SymmetricKey storageKey_;
};

}  // namespace quillix
