#pragma once

#include <string>

namespace quillix {

// What the input controllers tell the checkpoint coordinator of the
// process about focus and learning.
class FocusCheckpoints {
 public:
  virtual ~FocusCheckpoints() = default;
  virtual void activate(const std::string& focusOwner) = 0;
  virtual void deactivate(const std::string& focusOwner) = 0;
  virtual void beforeRealInput() = 0;
  virtual void markLearningChanged() = 0;
  // A checkpoint holds the bridge for its native step: no session may be
  // opened until it ends.
  virtual bool nativeRunning() const = 0;
};

}  // namespace quillix
