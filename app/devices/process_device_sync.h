#pragma once

#include <memory>

#include "app/sync/device_sync_session.h"
#include "app/sync/session/device_sync_session.h"

namespace quillix {

// What this machine hands its device sync sessions: the system clock, the
// defaults suites and the desktop's live clipboard.
sync::DeviceSyncSession::Services processSyncServices();

// The process entry's session over the stored configuration; throws when the
// session cannot be made.
std::unique_ptr<DeviceSyncSession> makeDeviceSyncSession();

}  // namespace quillix
