#pragma once

#include <string>
#include <string_view>
#include <thread>

#include "platform/dispatch/dispatch_queue.h"
#include "platform/dispatch/work_schedule.h"

namespace quillix::dispatch {

// A queue with a thread of its own. Destroying it runs the work already
// queued, drops delayed work and timers not yet due, and joins the thread.
class SerialQueue final : public DispatchQueue {
 public:
  // `label` is the application identifier prefix and a suffix naming the
  // queue's job; the thread carries the label's tail as its name.
  explicit SerialQueue(std::string label);
  ~SerialQueue() override;
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  const std::string& label() const { return label_; }

  void async(Work work) override;
  ScheduledWork after(Duration delay, Work work) override;
  ScheduledWork every(Duration interval, Work work) override;
  bool isCurrent() const override;

 private:
  void serve();

  std::string label_;
  WorkSchedule schedule_;
  std::thread thread_;
};

// The label of a queue of this application: the identifier prefix followed
// by `suffix` (".learning-preflight").
std::string queueLabel(std::string_view suffix);

}  // namespace quillix::dispatch
