#include "kit/identity/device_identity_vault.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "kit/identity/identity_store_error.h"
#include "platform/crypto/ed25519.h"
#include "platform/crypto/symmetric_key.h"
#include "platform/crypto/x25519.h"
#include "platform/files/file_error.h"
#include "platform/files/file_lock.h"
#include "platform/files/folders.h"

namespace quillix {
namespace {

files::FileLock lockOrBusy(const std::filesystem::path& lockFile) {
  try {
    return files::FileLock::tryAcquire(lockFile);
  } catch (const Failure<files::FileError>&) {
    fail(IdentityStoreError::busy);
  }
}

Bytes copyOf(ByteView bytes) { return Bytes(bytes.begin(), bytes.end()); }

}  // namespace

DeviceIdentityVault::DeviceIdentityVault(std::shared_ptr<IdentitySecretStore> store,
                                         const std::filesystem::path& directory)
    : store_(std::move(store)),
      lockFile_(directory / "identity.lock"),
      highWater_(directory / "sequence-high-water-v1.json") {
  files::createPrivateFolder(directory);
}

template <typename Body>
auto DeviceIdentityVault::locked(Body body) {
  std::lock_guard guard(gate_);
  files::FileLock lock = lockOrBusy(lockFile_);
  return body();  // the file lock is released before the gate
}

StoredDeviceIdentity DeviceIdentityVault::record() {
  std::optional<Bytes> bytes = store_->read();
  if (!bytes) fail(IdentityStoreError::absent);
  if (bytes->size() > kRecordCap) fail(IdentityStoreError::corrupt);
  StoredDeviceIdentity stored = StoredDeviceIdentity::decoded(*bytes);
  stored.validate();
  return stored;
}

DeviceIdentity DeviceIdentityVault::create() {
  return locked([this] {
    if (store_->read()) fail(IdentityStoreError::alreadyExists);
    crypto::Ed25519PrivateKey signingKey = crypto::Ed25519PrivateKey::generate();
    crypto::Ed25519PrivateKey ownerSigningKey = crypto::Ed25519PrivateKey::generate();
    crypto::X25519PrivateKey exchangeKey = crypto::X25519PrivateKey::generate();
    crypto::SymmetricKey storageKey = crypto::SymmetricKey::random(256);
    encoding::Uuid device = encoding::Uuid::random();
    encoding::Uuid ownerID = encoding::Uuid::random();
    StoredDeviceIdentity stored{
        .version = StoredDeviceIdentity::kVersion,
        .device = device,
        .signingSeed = copyOf(signingKey.seed()),
        .ownerID = ownerID,
        .ownerSigningSeed = copyOf(ownerSigningKey.seed()),
        .exchangeSecret = copyOf(exchangeKey.raw()),
        .storageKey = copyOf(storageKey.bytes()),
        .reservedSequence = 0,
    };
    store_->insert(stored.encoded());
    return DeviceIdentity(stored);
  });
}

DeviceIdentity DeviceIdentityVault::load() {
  return locked([this] { return DeviceIdentity(record()); });
}

DeviceIdentityVault::Reservation DeviceIdentityVault::reserveSequence(std::uint64_t floor) {
  return locked([this, floor] {
    StoredDeviceIdentity stored = record();
    const std::uint64_t largest = std::max({stored.reservedSequence, highWater_.read(stored.device), floor});
    if (largest == std::numeric_limits<std::uint64_t>::max()) fail(IdentityStoreError::exhausted);
    stored.reservedSequence = largest + 1;
    highWater_.write(stored.device, stored.reservedSequence);
    store_->replace(stored.encoded());
    return Reservation{DeviceIdentity(stored), stored.reservedSequence};
  });
}

}  // namespace quillix
