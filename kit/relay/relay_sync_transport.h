#pragma once

#include <cstdint>
#include <vector>

#include "kit/identity/device_identity.h"
#include "kit/identity/membership/signed_membership.h"
#include "kit/identity/pairing/wrapped_group_key.h"
#include "kit/relay/pulled_event.h"
#include "platform/bytes.h"
#include "platform/encoding/uuid.h"

namespace quillix {

// What the relay sync pass needs of a relay. RelayClient is the one
// production implementation; each call makes at most one request.
class RelaySyncTransport {
 public:
  virtual ~RelaySyncTransport() = default;

  virtual SignedMembership membership(const encoding::Uuid& group, const DeviceIdentity& identity,
                                      std::uint64_t now) const = 0;
  virtual WrappedGroupKey keyPackage(const encoding::Uuid& group, const DeviceIdentity& identity,
                                     std::uint64_t now) const = 0;
  virtual void push(ByteView wire) const = 0;
  // At most 2 events of the domains in `domains` (1 learning, 2 clipboard, 3 both).
  virtual std::vector<PulledEvent> pull(const encoding::Uuid& group, const DeviceIdentity& identity,
                                        std::uint64_t now, std::uint8_t domains) const = 0;
  virtual void acknowledge(const encoding::Uuid& group, const DeviceIdentity& identity,
                           const std::vector<encoding::Uuid>& events, std::uint64_t now) const = 0;
};

}  // namespace quillix
