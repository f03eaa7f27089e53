#pragma once

#include <memory>
#include <string>

namespace quillix::logging {

// How much an entry matters. `defaultLevel` is the level of entries written
// without one in mind.
enum class LogLevel { defaultLevel, info, debug, error, fault };

struct LogEntry {
  std::string subsystem;
  std::string category;
  LogLevel level;
  std::string text;

  friend bool operator==(const LogEntry&, const LogEntry&) = default;
};

// Where the process's log entries go: the system log, or a capture in tests.
class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual bool isEnabled(LogLevel level) const = 0;
  virtual void write(const LogEntry& entry) = 0;
};

// The process's sink: the system log unless replaced.
std::shared_ptr<LogSink> currentSink();
// Installs `sink` (nothing: the system log again) and returns the one it replaces.
std::shared_ptr<LogSink> replaceSink(std::shared_ptr<LogSink> sink);

}  // namespace quillix::logging
