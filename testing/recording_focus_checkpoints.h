#pragma once

#include <string>
#include <vector>

#include "app/frontend/checkpoints/focus_checkpoints.h"

namespace quillix::testing {

// Checkpoint calls in order, as "activate OWNER", "deactivate OWNER",
// "before-input" and "learning-changed".
class RecordingFocusCheckpoints final : public FocusCheckpoints {
 public:
  std::vector<std::string> calls;
  bool native = false;

  void activate(const std::string& owner) override { calls.push_back("activate " + owner); }
  void deactivate(const std::string& owner) override { calls.push_back("deactivate " + owner); }
  void beforeRealInput() override { calls.push_back("before-input"); }
  void markLearningChanged() override { calls.push_back("learning-changed"); }
  bool nativeRunning() const override { return native; }
};

}  // namespace quillix::testing
