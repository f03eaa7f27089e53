#pragma once

#include <chrono>

namespace quillix {

// How the device sync model's tasks wait between their steps: the loop's
// pauses, the actions' wait for a running cycle, the clipboard tick. Called
// on worker threads.
class DeviceSyncPacer {
 public:
  virtual ~DeviceSyncPacer() = default;
  virtual void pause(std::chrono::nanoseconds duration) = 0;
};

// Sleeps for real.
class SleepingPacer final : public DeviceSyncPacer {
 public:
  void pause(std::chrono::nanoseconds duration) override;
};

}  // namespace quillix
