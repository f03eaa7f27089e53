#include "app/sync/device_sync_session.h"

namespace quillix {

std::unique_ptr<DeviceSyncSession> makeDeviceSyncSession() { throw DeviceSyncFailure{DeviceSyncError::unavailable}; }

}  // namespace quillix
