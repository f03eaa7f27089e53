#include "app/textwindow/main_queue_pump.h"

#include <algorithm>
#include <chrono>

#include <QMetaObject>
#include <QPointer>

#include "platform/dispatch/main_queue.h"

namespace quillix {

MainQueuePump::MainQueuePump() {
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, [this] { pump(); });
  QPointer<MainQueuePump> self(this);
  // Called on whichever thread queues work; the loop runs the pump on ours.
  dispatch::MainQueue::shared().setWakeHandler([self] {
    QMetaObject::invokeMethod(
        self.data(), [self] { if (self) self->pump(); }, Qt::QueuedConnection);
  });
  pump();
}

MainQueuePump::~MainQueuePump() { dispatch::MainQueue::shared().setWakeHandler(nullptr); }

void MainQueuePump::pump() {
  auto& queue = dispatch::MainQueue::shared();
  queue.drain();
  const auto deadline = queue.nextDeadline();
  if (!deadline) {
    timer_.stop();
    return;
  }
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
  timer_.start(static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(wait.count(), 0, 60'000)));
}

}  // namespace quillix
