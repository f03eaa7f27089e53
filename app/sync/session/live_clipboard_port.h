#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kit/identity/device_identity.h"
#include "kit/identity/pairing/group_setup.h"
#include "kit/identity/replica/received_clipboard.h"
#include "platform/encoding/uuid.h"
#include "platform/url/url.h"

namespace quillix::sync {

// The session's one way to the live clipboard and the desktop clipboard: the
// calls its departure, consent and sharing changes make. A device without a
// live clipboard key gives the absent form below.
class LiveClipboardPort {
 public:
  // What the session reads of the live store's state.
  struct Snapshot {
    encoding::Uuid certificateGroup;  // of the live grant's certificate
    std::uint64_t certificateEpoch = 0;
    std::vector<ReceivedClipboard> received;  // live clips received
    std::size_t pending = 0;                  // outgoing live clips waiting
    std::vector<ReceivedClipboard> compat;    // compatibility items, in list order
  };

  virtual ~LiveClipboardPort() = default;

  // The live store, opened without creating its key: nothing when it holds
  // no state; a missing key, another stored scope or a failed read throws.
  virtual std::optional<Snapshot> snapshot(const std::optional<std::string>& scope, std::uint64_t now) = 0;
  // Drops the compatibility item `id` from the store of `scope`.
  virtual void acknowledgeCompatibility(const encoding::Uuid& id, const std::string& scope) = 0;
  // Makes or keeps the live grant of `scope` for the group's clipboard members.
  virtual void provision(const std::string& scope, const Url& endpoint, const DeviceIdentity& identity,
                         const GroupSetup& setup, std::uint64_t now) = 0;
  // Signs again the journalled revocations whose signing time went stale,
  // inside the journal's transaction.
  virtual void refreshPendingRevocations(const DeviceIdentity& identity, std::uint64_t now) = 0;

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
  std::optional<Snapshot> snapshot(const std::optional<std::string>&, std::uint64_t) override;
  void acknowledgeCompatibility(const encoding::Uuid&, const std::string&) override;
  void provision(const std::string&, const Url&, const DeviceIdentity&, const GroupSetup&, std::uint64_t) override;
  void refreshPendingRevocations(const DeviceIdentity&, std::uint64_t) override {}
  void fence() override {}
  void revokeAndClear(const std::optional<DeviceIdentity>&, std::uint64_t) override;
  void sendPendingRevocations() override {}
  void clearOrigin() override {}
};

}  // namespace quillix::sync
