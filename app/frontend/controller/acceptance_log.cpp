#include "app/frontend/controller/acceptance_log.h"

#include <atomic>
#include <string>

#include "platform/log/logger.h"

namespace quillix::acceptance {
namespace {

std::atomic<bool> switchedOn{false};

}  // namespace

void enable(bool enabled) { switchedOn = enabled; }

bool enabled() { return switchedOn; }

void line(std::string_view event) {
  if (!switchedOn) return;
  static const logging::Logger log(QUILLIX_APP_ID_PREFIX ".keyboard", "acceptance");
  log.write(logging::LogLevel::defaultLevel, "QUILLIX_IMK " + std::string(event));
}

}  // namespace quillix::acceptance
