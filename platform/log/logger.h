#pragma once

#include <string>
#include <string_view>

#include "platform/log/log_sink.h"

namespace quillix::logging {

// Writes entries of one subsystem (a reverse-DNS name) and category to the
// process's log sink.
class Logger {
 public:
  Logger(std::string subsystem, std::string category)
      : subsystem_(std::move(subsystem)), category_(std::move(category)) {}

  const std::string& subsystem() const { return subsystem_; }
  const std::string& category() const { return category_; }

  bool isEnabled(LogLevel level) const;
  void write(LogLevel level, std::string_view text) const;

 private:
  std::string subsystem_;
  std::string category_;
};

}  // namespace quillix::logging
