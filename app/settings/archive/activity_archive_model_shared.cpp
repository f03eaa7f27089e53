#include "app/archivecapture/live_activity_archive_capture.h"
#include "app/devices/device_sync_model.h"
#include "app/settings/archive/activity_archive_model.h"
#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/serial_queue.h"

namespace quillix {
namespace {

class LiveCaptureControl final : public ActivityArchiveCaptureControl {
 public:
  void stop() override { LiveActivityArchiveCapture::shared().stop(); }
  void refresh(bool permitted, bool force) override { LiveActivityArchiveCapture::shared().refresh(permitted, force); }
  void observeClipboardIfPermitted(bool active) override {
    LiveActivityArchiveCapture::shared().observeClipboardIfPermitted(active);
  }
  void clearClipboardAttemptedVersion() override {
    LiveActivityArchiveCapture::shared().clearClipboardAttemptedVersion();
  }
};

}  // namespace

ActivityArchiveModel& ActivityArchiveModel::shared() {
  // Never released: operations started from the page run on to their end.
  static const auto* const model = [] {
    Environment environment;
    environment.session = [] { return DeviceSyncModel::shared().session(); };
    environment.capture = std::make_shared<LiveCaptureControl>();
    environment.mainQueue = &dispatch::MainQueue::shared();
    environment.worker = new dispatch::SerialQueue(dispatch::queueLabel(".activity-archive-model"));
    return new std::shared_ptr<ActivityArchiveModel>(make(std::move(environment)));
  }();
  return **model;
}

}  // namespace quillix
