#include "kit/identity/device_identity.h"

namespace quillix {
namespace {

const StoredDeviceIdentity& validated(const StoredDeviceIdentity& record) {
  record.validate();
  return record;
}

}  // namespace

DeviceIdentity::DeviceIdentity(const StoredDeviceIdentity& record)
    : device_(validated(record).device),
      signingKey_(crypto::Ed25519PrivateKey::fromSeed(record.signingSeed)),
      ownerID_(record.ownerID),
      ownerSigningKey_(crypto::Ed25519PrivateKey::fromSeed(record.ownerSigningSeed)),
      exchangeKey_(crypto::X25519PrivateKey::fromRaw(record.exchangeSecret)),
      storageKey_(ByteView(record.storageKey)) {}

}  // namespace quillix
