#include "app/sync/session/live_clipboard_port.h"

#include "app/sync/session/sync_session_error.h"
#include "platform/failure.h"

namespace quillix::sync {

// Without a key the store never opens.
std::optional<LiveClipboardPort::Snapshot> AbsentLiveClipboard::snapshot(const std::optional<std::string>&,
                                                                         std::uint64_t) {
  fail(SyncSessionError::noLiveClipboard);
}

void AbsentLiveClipboard::acknowledgeCompatibility(const encoding::Uuid&, const std::string&) {
  fail(SyncSessionError::noLiveClipboard);
}

void AbsentLiveClipboard::provision(const std::string&, const Url&, const DeviceIdentity&, const GroupSetup&,
                                    std::uint64_t) {
  fail(SyncSessionError::noLiveClipboard);
}

void AbsentLiveClipboard::revokeAndClear(const std::optional<DeviceIdentity>&, std::uint64_t) {
  fail(SyncSessionError::noLiveClipboard);
}

}  // namespace quillix::sync
