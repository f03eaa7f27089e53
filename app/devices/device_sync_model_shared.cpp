#include "app/devices/device_sync_model.h"

namespace quillix {

DeviceSyncModel& DeviceSyncModel::shared() {
  static auto* model = new IdleDeviceSyncModel();
  return *model;
}

}  // namespace quillix
