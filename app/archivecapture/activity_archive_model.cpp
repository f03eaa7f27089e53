#include "app/archivecapture/activity_archive_model.h"

namespace quillix {

ActivityArchiveModel& ActivityArchiveModel::shared() {
  static auto* model = new ActivityArchiveModel();
  return *model;
}

}  // namespace quillix
