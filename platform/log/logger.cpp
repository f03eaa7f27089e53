#include "platform/log/logger.h"

namespace quillix::logging {

bool Logger::isEnabled(LogLevel level) const { return currentSink()->isEnabled(level); }

void Logger::write(LogLevel level, std::string_view text) const {
  currentSink()->write(LogEntry{subsystem_, category_, level, std::string(text)});
}

}  // namespace quillix::logging
