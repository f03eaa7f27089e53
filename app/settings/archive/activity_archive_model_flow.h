#pragma once

#include <memory>
#include <utility>

#include "app/settings/archive/activity_archive_model.h"

namespace quillix {

// One operation of the model, run on its worker: the steps that touch the
// model's state go to the main queue while the worker waits, and observers
// hear of what each step changed at its end. The flow keeps the model alive
// until it has ended.
class ActivityArchiveModel::Flow {
 public:
  Flow(std::shared_ptr<ActivityArchiveModel> model, dispatch::DispatchQueue& main)
      : model_(std::move(model)), main_(main) {}

  // Runs `body` with the model on the main queue and returns its result.
  template <typename Body>
  auto step(Body&& body) {
    return main_.sync([&] {
      struct Announce {
        ActivityArchiveModel& model;
        ~Announce() { model.announce(); }
      } announce{*model_};
      return body(*model_);
    });
  }

  ActivityArchiveModel& model() { return *model_; }

 private:
  std::shared_ptr<ActivityArchiveModel> model_;
  dispatch::DispatchQueue& main_;
};

}  // namespace quillix
