#pragma once

#include "app/sync/session/live_clipboard_port.h"

namespace quillix {

// The device sync session's way to this Mac's live clipboard: the live
// store under its keychain key, the grant's management and its revocation
// journal, each opened afresh for every call.
class DesktopLiveClipboard final : public sync::LiveClipboardPort {
 public:
  std::optional<Snapshot> snapshot(const std::optional<std::string>& scope, std::uint64_t now) override;
  void acknowledgeCompatibility(const encoding::Uuid& id, const std::string& scope) override;
  void provision(const std::string& scope, const Url& endpoint, const DeviceIdentity& identity,
                 const GroupSetup& setup, std::uint64_t now) override;
  void refreshPendingRevocations(const DeviceIdentity& identity, std::uint64_t now) override;
  void fence() override;
  void revokeAndClear(const std::optional<DeviceIdentity>& identity, std::uint64_t now) override;
  void sendPendingRevocations() override;
  void clearOrigin() override;
};

}  // namespace quillix
