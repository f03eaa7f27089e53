#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "kit/identity/device_identity.h"
#include "kit/identity/stored_device_identity.h"
#include "testing/personal_lexicon_fixtures.h"

namespace quillix::testing {

// A device identity from fixed seeds: device n of the owner `owner`. Two
// identities of one owner share the owner key.
inline DeviceIdentity fixedIdentity(unsigned n, unsigned owner = 1) {
  StoredDeviceIdentity record;
  record.device = uuidOf(0x100 + n);
  record.signingSeed = Bytes(32, static_cast<std::uint8_t>(n));
  record.ownerID = uuidOf(0x900 + owner);
  record.ownerSigningSeed = Bytes(32, static_cast<std::uint8_t>(0x80 + owner));
  record.exchangeSecret = Bytes(32, static_cast<std::uint8_t>(0x40 + n));
  record.storageKey = Bytes(32, 0x77);
  return DeviceIdentity(record);
}

// The raw bytes of uuidOf(n), in lower-case hexadecimal: for golden vectors.
inline std::string uuidHexOf(unsigned n) {
  char text[13];
  std::snprintf(text, sizeof text, "%012x", n);
  return "00000000000040008000" + std::string(text);
}

}  // namespace quillix::testing
