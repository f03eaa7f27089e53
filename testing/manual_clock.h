#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/clock/clock.h"

namespace quillix::testing {

// A clock that shows exactly what the test sets.
class ManualClock final : public Clock {
 public:
  std::uint64_t now() const override { return static_cast<std::uint64_t>(wall_.load()); }
  double wallTime() const override { return wall_.load(); }
  double uptime() const override { return uptime_.load(); }
  std::string bootSession() const override {
    std::lock_guard lock(bootMutex_);
    return boot_;
  }

  void setUptime(double seconds) { uptime_ = seconds; }
  void setWallTime(double seconds) { wall_ = seconds; }
  // The empty text stands for a system that names no boot.
  void setBootSession(std::string boot) {
    std::lock_guard lock(bootMutex_);
    boot_ = std::move(boot);
  }

 private:
  std::atomic<double> uptime_{0};
  std::atomic<double> wall_{1'700'000'000};
  mutable std::mutex bootMutex_;
  std::string boot_ = "00000000-0000-4000-8000-000000000000";
};

}  // namespace quillix::testing
