#include "platform/dispatch/serial_queue.h"

#include <pthread.h>

#include "platform/dispatch/run_work.h"

namespace quillix::dispatch {

SerialQueue::SerialQueue(std::string label) : label_(std::move(label)) {
  thread_ = std::thread([this] { serve(); });
}

SerialQueue::~SerialQueue() {
  schedule_.stop();
  thread_.join();
}

void SerialQueue::serve() {
  // Thread names hold at most 15 bytes; the end of the label says most.
  std::string name = label_.size() > 15 ? label_.substr(label_.size() - 15) : label_;
  ::pthread_setname_np(::pthread_self(), name.c_str());
  while (std::optional<Work> work = schedule_.next(std::nullopt)) runWork(*work);
}

void SerialQueue::async(Work work) { schedule_.add(std::move(work)); }

ScheduledWork SerialQueue::after(Duration delay, Work work) {
  return schedule_.addDelayed(delay, std::move(work), std::nullopt);
}

ScheduledWork SerialQueue::every(Duration interval, Work work) {
  return schedule_.addDelayed(interval, std::move(work), interval);
}

bool SerialQueue::isCurrent() const { return thread_.get_id() == std::this_thread::get_id(); }

std::string queueLabel(std::string_view suffix) { return std::string(QUILLIX_APP_ID_PREFIX) + std::string(suffix); }

}  // namespace quillix::dispatch
