#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "platform/log/log_sink.h"

namespace quillix::testing {

// Takes the place of the process's log sink while it lives and keeps every
// entry written meanwhile.
class LogCapture {
 public:
  LogCapture() : sink_(std::make_shared<Sink>()), previous_(logging::replaceSink(sink_)) {}
  ~LogCapture() { logging::replaceSink(previous_); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<logging::LogEntry> entries() const {
    std::lock_guard lock(sink_->mutex);
    return sink_->entries;
  }
  // Whether the captured log answers that levels are enabled.
  void setEnabled(bool enabled) {
    std::lock_guard lock(sink_->mutex);
    sink_->enabled = enabled;
  }

 private:
  struct Sink final : logging::LogSink {
    bool isEnabled(logging::LogLevel) const override {
      std::lock_guard lock(mutex);
      return enabled;
    }
    void write(const logging::LogEntry& entry) override {
      std::lock_guard lock(mutex);
      entries.push_back(entry);
    }
    mutable std::mutex mutex;
    std::vector<logging::LogEntry> entries;
    bool enabled = true;
  };

  std::shared_ptr<Sink> sink_;
  std::shared_ptr<logging::LogSink> previous_;
};

}  // namespace quillix::testing
