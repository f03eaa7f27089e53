#pragma once

#include <cstdint>
#include <optional>

#include "kit/identity/device_identity.h"

namespace quillix::sync {

// The session's one way to the live clipboard and the desktop clipboard: the
// calls its departure, consent and sharing changes make. A device without a
// live clipboard key gives the absent form below.
class LiveClipboardPort {
 public:
  virtual ~LiveClipboardPort() = default;

  // Stops new live clipboard work before its state is withdrawn.
  virtual void fence() = 0;
  // Opens the management with its store (throwing when it cannot) and
  // revokes this device's grant and clears the store.
  virtual void revokeAndClear(const std::optional<DeviceIdentity>& identity, std::uint64_t now) = 0;
  // Sends the revocations waiting in the journal; run in the background.
  virtual void sendPendingRevocations() = 0;
  // Deletes the automatic clipboard's origin marker.
  virtual void clearOrigin() = 0;
};

// A device without a live clipboard: the store never opens, nothing to fence,
// revoke or send.
class AbsentLiveClipboard final : public LiveClipboardPort {
 public:
  void fence() override {}
  void revokeAndClear(const std::optional<DeviceIdentity>&, std::uint64_t) override;
  void sendPendingRevocations() override {}
  void clearOrigin() override {}
};

}  // namespace quillix::sync
