#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>

#include "kit/identity/device_identity.h"
#include "kit/identity/identity_secret_store.h"
#include "kit/identity/sequence_high_water.h"
#include "kit/identity/stored_device_identity.h"

namespace quillix {

// Reads, creates and updates the one identity record and hands out the
// device's sequence numbers. Every operation holds `gate` (threads of this
// process) and then `identity.lock` in the vault's folder (other processes,
// never waited for: `busy` at once) across the whole read and write, so no
// sequence number is ever handed out twice. No copy of the record is kept.
class DeviceIdentityVault {
 public:
  struct Reservation {
    DeviceIdentity identity;
    std::uint64_t sequence;
  };

  static constexpr std::size_t kRecordCap = 4096;

  // Creates `directory` (0700, with missing parents); its failure is the
  // file system's error.
  DeviceIdentityVault(std::shared_ptr<IdentitySecretStore> store, const std::filesystem::path& directory);

  // A wholly new identity with counter 0; `alreadyExists` over a record.
  DeviceIdentity create();
  // The stored identity; `absent` when there is none.
  DeviceIdentity load();
  // Hands out one more than the largest of the record's counter, the
  // high-water mark beside it and `floor` (the largest number the caller
  // knows this device used), so a restored old record never repeats a
  // number; 1 first. The mark is written before the record and the value is
  // returned only after both writes. `exhausted` when that largest is the
  // largest value, with nothing stored.
  Reservation reserveSequence(std::uint64_t floor = 0);

  const std::filesystem::path& lockFile() const { return lockFile_; }
  const std::filesystem::path& highWaterFile() const { return highWater_.file(); }

 private:
  template <typename Body>
  auto locked(Body body);
  StoredDeviceIdentity record();

  std::shared_ptr<IdentitySecretStore> store_;
  std::filesystem::path lockFile_;
  SequenceHighWater highWater_;
  std::mutex gate_;
};

}  // namespace quillix
