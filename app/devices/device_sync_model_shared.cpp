#include <memory>

#include "app/desktopclipboard/automatic/automatic_clipboard_bridge.h"
#include "app/desktopclipboard/live/clipboard_live_coordinator.h"
#include "app/devices/device_sync_model.h"
#include "app/devices/idle_device_sync_ports.h"
#include "app/devices/process_device_sync.h"
#include "app/devices/session_device_sync_operations.h"
#include "platform/dispatch/main_queue.h"

namespace quillix {
namespace {

std::shared_ptr<DeviceSyncOperations> processSession() {
  try {
    return std::make_shared<SessionDeviceSyncOperations>(std::make_shared<sync::DeviceSyncSession>(processSyncServices()));
  } catch (...) {
    // Without a session the pages show no group and every operation returns at once.
    return nullptr;
  }
}

// The archive's pass of the process's model: idle until the application
// hands the archive over, which sits above this layer. Main thread only.
std::shared_ptr<ActivityArchivePassPort>& handedArchivePass() {
  static auto* pass = new std::shared_ptr<ActivityArchivePassPort>(std::make_shared<IdleActivityArchivePass>());
  return *pass;
}

class HandedArchivePass final : public ActivityArchivePassPort {
 public:
  void backgroundPass(std::function<bool()> validating, bool retryRejected, std::function<void()> done) override {
    handedArchivePass()->backgroundPass(std::move(validating), retryRejected, std::move(done));
  }
};

}  // namespace

void DeviceSyncModel::setArchivePass(std::shared_ptr<ActivityArchivePassPort> pass) {
  handedArchivePass() = pass ? std::move(pass) : std::make_shared<IdleActivityArchivePass>();
}

DeviceSyncModel& DeviceSyncModel::shared() {
  // Never released: the model's tasks run until the process ends, and its
  // workers must outlive them.
  static const auto* const model = [] {
    Environment environment;
    environment.session = processSession();
    // The model's own bridge shares the origin marker and the receipts with the coordinator's.
    environment.automaticClipboard = AutomaticClipboardBridge::make(AutomaticClipboardBridge::processSurroundings());
    environment.liveClipboard = ClipboardLiveCoordinator::shared().shared_from_this();
    environment.archive = std::make_shared<HandedArchivePass>();
    environment.pacer = std::make_shared<SleepingPacer>();
    environment.mainQueue = &dispatch::MainQueue::shared();
    environment.workers = new DeviceSyncWorkers;
    return new std::shared_ptr<DeviceSyncModel>(make(std::move(environment)));
  }();
  return **model;
}

}  // namespace quillix
