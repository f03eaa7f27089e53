#pragma once

#include <cstdint>

#include "platform/bytes.h"
#include "platform/encoding/uuid.h"

namespace quillix {

// The identity record kept in the keychain: identifiers, raw private keys,
// the storage key and the last sequence number handed out.
struct StoredDeviceIdentity {
  static constexpr std::uint8_t kVersion = 1;
  static constexpr std::size_t kKeySize = 32;

  std::uint8_t version = kVersion;
  encoding::Uuid device;
  Bytes signingSeed;
  encoding::Uuid ownerID;
  Bytes ownerSigningSeed;
  Bytes exchangeSecret;
  Bytes storageKey;
  std::uint64_t reservedSequence = 0;

  // Version 1 and four 32-byte keys, else `corrupt`.
  void validate() const;

  // Compact JSON: UUIDs as upper-case text, keys as standard Base64.
  Bytes encoded() const;
  // Reads the JSON record, keys in any order, all eight required; a record
  // that is not that JSON fails with the JSON reader's error. Nothing is
  // validated here.
  static StoredDeviceIdentity decoded(ByteView bytes);

  friend bool operator==(const StoredDeviceIdentity&, const StoredDeviceIdentity&) = default;
};

}  // namespace quillix
