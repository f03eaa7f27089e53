#include "app/desktopclipboard/live/desktop_live_clipboard.h"

#include "app/desktopclipboard/live/apple_clipboard_live_storage.h"
#include "app/desktopclipboard/automatic/automatic_clipboard_origin.h"

namespace quillix {

std::optional<sync::LiveClipboardPort::Snapshot> DesktopLiveClipboard::snapshot(
    const std::optional<std::string>& scope, std::uint64_t now) {
  const auto state = AppleClipboardLiveStorage::store(false).snapshot(
      scope ? std::optional<std::string_view>(*scope) : std::nullopt, now);
  if (!state) return std::nullopt;
  const ClipboardLiveCertificate& certificate = state->configuration.certificate();
  return Snapshot{certificate.group, certificate.epoch, state->received, state->pending.size(), state->compat};
}

void DesktopLiveClipboard::acknowledgeCompatibility(const encoding::Uuid& id, const std::string& scope) {
  AppleClipboardLiveStorage::store(false).acknowledgeCompatibility(id, scope);
}

void DesktopLiveClipboard::provision(const std::string& scope, const Url& endpoint, const DeviceIdentity& identity,
                                     const GroupSetup& setup, std::uint64_t now) {
  AppleClipboardLiveStorage::management(true).provision(scope, endpoint, identity, setup, now);
}

void DesktopLiveClipboard::refreshPendingRevocations(const DeviceIdentity& identity, std::uint64_t now) {
  AppleClipboardLiveStorage::management(false).refreshPendingRevocations(identity, now);
}

void DesktopLiveClipboard::fence() { AppleClipboardLiveStorage::fence(); }

void DesktopLiveClipboard::revokeAndClear(const std::optional<DeviceIdentity>& identity, std::uint64_t now) {
  AppleClipboardLiveStorage::management(true).revokeAndClear(identity, now);
}

void DesktopLiveClipboard::clearOrigin() { AutomaticClipboardOrigin::clear(); }

void DesktopLiveClipboard::sendPendingRevocations() { AppleClipboardLiveStorage::sendPendingRevocations(); }

}  // namespace quillix
