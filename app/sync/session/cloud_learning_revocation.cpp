#include "app/sync/session/device_sync_session.h"

namespace quillix::sync {

// Cloud learning is never switched on yet, so no withdrawn consent waits to be told.
void DeviceSyncSession::flushCloudLearningRevocation() {}

}  // namespace quillix::sync
