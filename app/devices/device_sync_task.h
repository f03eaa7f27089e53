#pragma once

#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <utility>

#include "app/devices/device_sync_model.h"

namespace quillix {

// One of the model's tasks, run on a worker: its main-actor steps go to the
// main queue while the worker waits, and each finds the model gone once it
// has been destroyed. The worker never holds the model itself.
class DeviceSyncModel::Task {
 public:
  Task(std::weak_ptr<DeviceSyncModel> model, dispatch::DispatchQueue& main) : model_(std::move(model)), main_(main) {}

  // Runs `body` with the model on the main queue; false once it is gone.
  // Observers hear of what the step changed at its end.
  template <typename Body>
  bool step(Body&& body) {
    return main_.sync([&] {
      const std::shared_ptr<DeviceSyncModel> model = model_.lock();
      if (!model) return false;
      body(*model);
      model->announce();
      return true;
    });
  }

  // A step that hands its end to a neighbour: `body` gets a `done` that the
  // neighbour calls on the main thread (or drops) when it has finished, and
  // the worker waits for that. False once the model is gone.
  template <typename Body>
  bool awaiting(Body&& body) {
    auto completion = std::make_shared<Completion>();
    std::future<void> finished = completion->promise.get_future();
    const bool ran = step([&](DeviceSyncModel& model) {
      body(model, [held = std::move(completion)] { held->fire(); });
    });
    if (ran) finished.wait();
    return ran;
  }

 private:
  // Fired once, by `done` or when the last copy of `done` is dropped, so a
  // neighbour that loses its `done` cannot hold the worker for ever.
  struct Completion {
    std::promise<void> promise;
    std::once_flag once;
    void fire() {
      std::call_once(once, [this] { promise.set_value(); });
    }
    ~Completion() { fire(); }
  };

  std::weak_ptr<DeviceSyncModel> model_;
  dispatch::DispatchQueue& main_;
};

}  // namespace quillix
