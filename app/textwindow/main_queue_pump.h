#pragma once

#include <QObject>
#include <QTimer>

namespace quillix {

// Lets the toolkit's event loop run the main queue: work that arrives wakes
// the loop, which drains the queue, and a timer waits for the earliest
// delayed item. One per process, made on the main thread.
class MainQueuePump final : public QObject {
 public:
  MainQueuePump();
  ~MainQueuePump() override;

 private:
  void pump();

  QTimer timer_;
};

}  // namespace quillix
