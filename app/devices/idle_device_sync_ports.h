#pragma once

#include "app/devices/activity_archive_pass_port.h"

namespace quillix {

// Stand-in for the archive's pass until the application hands the archive
// over: nothing to upload.
class IdleActivityArchivePass final : public ActivityArchivePassPort {
 public:
  void backgroundPass(std::function<bool()>, bool, std::function<void()> done) override { done(); }
};

}  // namespace quillix
