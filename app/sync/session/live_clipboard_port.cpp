#include "app/sync/session/live_clipboard_port.h"

#include "app/sync/session/sync_session_error.h"
#include "platform/failure.h"

namespace quillix::sync {

void AbsentLiveClipboard::revokeAndClear(const std::optional<DeviceIdentity>&, std::uint64_t) {
  fail(SyncSessionError::noLiveClipboard);
}

}  // namespace quillix::sync
