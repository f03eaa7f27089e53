#pragma once

#include <functional>

namespace quillix {

// The activity archive's background upload pass. Main thread only.
class ActivityArchivePassPort {
 public:
  virtual ~ActivityArchivePassPort() = default;
  // Decides itself whether a pass is due and never fails; `validating` tells
  // whether the pass is still wanted. `done` is called on the main thread
  // once the pass has ended.
  virtual void backgroundPass(std::function<bool()> validating, bool retryRejected, std::function<void()> done) = 0;
};

}  // namespace quillix
