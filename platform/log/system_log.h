#pragma once

#include "platform/log/log_sink.h"

namespace quillix::logging {

// The system log through syslog: the subsystem is the identity, the category
// prefixes the message, the default level is written as a notice, and the
// process's log mask says which levels are enabled. Without a syslog daemon
// entries are dropped silently. When QUILLIX_LOG_FILE names a file, every
// entry is also appended to it as one line (created 0600), so that a test
// can read the log of a process it started.
class SystemLog final : public LogSink {
 public:
  bool isEnabled(LogLevel level) const override;
  void write(const LogEntry& entry) override;
};

// The line an entry takes in the log file: subsystem, category, level and
// text separated by tabs, with backslashes, tabs and line breaks of the
// text escaped.
std::string logFileLine(const LogEntry& entry);

}  // namespace quillix::logging
