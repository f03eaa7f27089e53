#include "app/archivecapture/activity_archive_view.h"

namespace quillix {

ActivityArchiveView::ActivityArchiveView(ActivityArchiveModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
  setObjectName("activity-archive-view");
}

}  // namespace quillix
