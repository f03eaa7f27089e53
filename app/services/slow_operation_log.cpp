#include "app/services/slow_operation_log.h"

#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>
#include <string>

namespace quillix {
namespace {

// The entry "operation=%s elapsed_ms=%f uptime_ms=%f wall_ms=%f"; fixed
// notation with six decimals is what %f prints.
std::string entryText(std::string_view phase, double elapsed, double uptimeMs, double wallMs) {
  std::ostringstream text;
  text.imbue(std::locale::classic());
  text << std::fixed << std::setprecision(6) << "operation=" << phase << " elapsed_ms=" << elapsed
       << " uptime_ms=" << uptimeMs << " wall_ms=" << wallMs;
  return text.str();
}

}  // namespace

SlowOperationLog& SlowOperationLog::shared() {
  static SlowOperationLog log(Clock::system(), logging::Logger(QUILLIX_APP_ID_PREFIX ".keyboard", "slow-operation"));
  return log;
}

void SlowOperationLog::record(KeyboardRuntimeDiagnostics::Phase phase, double startedUptime) {
  const double now = clock_.uptime();
  const double elapsed = (now - startedUptime) * 1000;
  // Fast operations stop here, before any lock or allocation. A negative,
  // not-a-number or infinite time is never logged.
  if (!(elapsed >= kThresholdMilliseconds) || !std::isfinite(elapsed)) return;
  {
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) return;
    std::optional<double>& last = lastReport_[static_cast<std::size_t>(phase)];
    if (last && now - *last < kQuietSeconds) return;
    last = now;
  }
  const double wall = clock_.wallTime();
  if (!logger_.isEnabled(logging::LogLevel::defaultLevel)) return;
  logger_.write(logging::LogLevel::defaultLevel,
                entryText(KeyboardRuntimeDiagnostics::rawValue(phase), elapsed, now * 1000, wall * 1000));
}

void KeyboardRuntimeDiagnostics::recordSlow(Phase phase, double startedUptime) {
  SlowOperationLog::shared().record(phase, startedUptime);
}

}  // namespace quillix
