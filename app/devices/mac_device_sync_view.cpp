#include "app/devices/mac_device_sync_view.h"

namespace quillix {

MacDeviceSyncView::MacDeviceSyncView(DeviceSyncModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  setObjectName("mac-device-sync-view");
}

}  // namespace quillix
