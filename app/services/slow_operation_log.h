#pragma once

#include <array>
#include <mutex>
#include <optional>

#include "app/services/keyboard_runtime_diagnostics.h"
#include "platform/clock/clock.h"
#include "platform/log/logger.h"

namespace quillix {

// The slow-operation log: an operation of 32 ms or more is written to the
// log once, at most once per phase every 5 s. Reports from any thread; a
// report that finds another one recording drops itself rather than wait.
class SlowOperationLog {
 public:
  static constexpr double kThresholdMilliseconds = 32;
  static constexpr double kQuietSeconds = 5;

  // The process's log: the system clock and the logger of subsystem prefix +
  // ".keyboard", category "slow-operation".
  static SlowOperationLog& shared();

  SlowOperationLog(const Clock& clock, logging::Logger logger) : clock_(clock), logger_(std::move(logger)) {}

  // `startedUptime`: the uptime in seconds when the operation began.
  void record(KeyboardRuntimeDiagnostics::Phase phase, double startedUptime);

 private:
  const Clock& clock_;
  logging::Logger logger_;
  std::mutex mutex_;
  // The uptime of each phase's last entry.
  std::array<std::optional<double>, KeyboardRuntimeDiagnostics::kPhaseCount> lastReport_{};
};

}  // namespace quillix
