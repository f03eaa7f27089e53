#pragma once

namespace quillix {

// The process's device sync model, as far as the server start and the
// settings window use it.
class DeviceSyncModel {
 public:
  // The process's one model, made on first use and never released.
  static DeviceSyncModel& shared();

  virtual ~DeviceSyncModel() = default;
  // Starts the background pairing and sync loop once per process; later
  // calls do nothing. Main thread; returns at once.
  virtual void startBackgroundPairing() = 0;
  // Publishes the device sync session's current state; returns at once while
  // there is no session. Main thread; never fails.
  virtual void reload() {}
};

// Stands in until the devices pages join the application: no loop to run
// and never a session.
class IdleDeviceSyncModel final : public DeviceSyncModel {
 public:
  void startBackgroundPairing() override {}
};

}  // namespace quillix
