#pragma once

namespace quillix {

// The process's device sync model, as far as the server start uses it.
class DeviceSyncModel {
 public:
  virtual ~DeviceSyncModel() = default;
  // Starts the background pairing and sync loop once per process; later
  // calls do nothing. Main thread; returns at once.
  virtual void startBackgroundPairing() = 0;
};

// Stands in until the devices pages join the application: no loop to run.
class IdleDeviceSyncModel final : public DeviceSyncModel {
 public:
  void startBackgroundPairing() override {}
};

}  // namespace quillix
