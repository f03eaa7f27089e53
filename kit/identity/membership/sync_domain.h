#pragma once

#include <cstdint>
#include <map>
#include <optional>

#include "kit/identity/membership/device_permissions.h"
#include "platform/bytes.h"
#include "platform/encoding/uuid.h"

namespace quillix {

// The kinds of synchronised data. The raw value is also the domain's bit in
// DevicePermissions.
enum class SyncDomain : std::uint8_t { learning = 1, clipboard = 2 };

inline std::optional<SyncDomain> syncDomainFromRaw(std::uint8_t raw) {
  if (raw == 1) return SyncDomain::learning;
  if (raw == 2) return SyncDomain::clipboard;
  return std::nullopt;
}

inline DevicePermissions permissionOf(SyncDomain domain) { return DevicePermissions(static_cast<std::uint8_t>(domain)); }

// The senders trusted for one domain of one group and epoch: each trusted
// member's Ed25519 signing key, 32 raw bytes.
struct SyncTrust {
  encoding::Uuid group;
  std::uint64_t epoch = 0;
  std::map<encoding::Uuid, Bytes> members;

  friend bool operator==(const SyncTrust&, const SyncTrust&) = default;
};

}  // namespace quillix
