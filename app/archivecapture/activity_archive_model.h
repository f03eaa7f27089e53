#pragma once

namespace quillix {

// The model of the archive page of the settings window.
class ActivityArchiveModel {
 public:
  // The process's one model, made on first use and never released.
  static ActivityArchiveModel& shared();
};

}  // namespace quillix
