#pragma once

#include <functional>

namespace quillix {

// The live clipboard coordinator as the device sync model ticks it. Main
// thread only.
class LiveClipboardCoordinatorPort {
 public:
  virtual ~LiveClipboardCoordinatorPort() = default;
  // Checks the gates and timers and starts at most one poll of its own;
  // `validating` is asked on the main thread. Answers `isActive()`.
  virtual bool tick(bool fullAccess, bool sensitive, std::function<bool()> validating) = 0;
  // Live clipboard, not the model's cycles, is in charge of the bridge.
  virtual bool isActive() const = 0;
  // True once after polls met clips that can never be opened, none of
  // which was told before.
  virtual bool takeUnopenedNotice() = 0;
};

}  // namespace quillix
