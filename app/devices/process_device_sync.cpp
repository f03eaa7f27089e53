#include "app/devices/process_device_sync.h"

#include "app/desktopclipboard/live/desktop_live_clipboard.h"
#include "app/sync/entry_device_sync_session.h"

namespace quillix {

sync::DeviceSyncSession::Services processSyncServices() {
  sync::DeviceSyncSession::Services services;
  services.liveClipboard = std::make_shared<DesktopLiveClipboard>();
  return services;
}

std::unique_ptr<DeviceSyncSession> makeDeviceSyncSession() {
  return std::make_unique<EntryDeviceSyncSession>(std::make_shared<sync::DeviceSyncSession>(processSyncServices()));
}

}  // namespace quillix
