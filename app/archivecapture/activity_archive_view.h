#pragma once

#include <QWidget>

#include "app/archivecapture/activity_archive_model.h"

namespace quillix {

// The archive page of the settings window, over the model it observes.
class ActivityArchiveView final : public QWidget {
 public:
  explicit ActivityArchiveView(ActivityArchiveModel& model, QWidget* parent = nullptr);

  ActivityArchiveModel& model() const { return model_; }
  bool confirmingEnable() const { return confirmingEnable_; }

 private:
  ActivityArchiveModel& model_;
  bool confirmingEnable_ = false;
};

}  // namespace quillix
