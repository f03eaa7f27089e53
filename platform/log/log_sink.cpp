#include "platform/log/log_sink.h"

#include <mutex>
#include <utility>

#include "platform/log/system_log.h"

namespace quillix::logging {
namespace {

std::mutex sinkMutex;

std::shared_ptr<LogSink>& installed() {
  static std::shared_ptr<LogSink> sink = std::make_shared<SystemLog>();
  return sink;
}

}  // namespace

std::shared_ptr<LogSink> currentSink() {
  std::lock_guard lock(sinkMutex);
  return installed();
}

std::shared_ptr<LogSink> replaceSink(std::shared_ptr<LogSink> sink) {
  if (!sink) sink = std::make_shared<SystemLog>();
  std::lock_guard lock(sinkMutex);
  return std::exchange(installed(), std::move(sink));
}

}  // namespace quillix::logging
