#include <memory>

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

}  // namespace

DeviceSyncModel& DeviceSyncModel::shared() {
  // Never released: the model's tasks run until the process ends, and its
  // workers must outlive them.
  static const auto* const model = [] {
    Environment environment;
    environment.session = processSession();
    environment.automaticClipboard = std::make_shared<IdleAutomaticClipboard>();
    environment.liveClipboard = std::make_shared<IdleLiveClipboardCoordinator>();
    environment.archive = std::make_shared<IdleActivityArchivePass>();
    environment.pacer = std::make_shared<SleepingPacer>();
    environment.mainQueue = &dispatch::MainQueue::shared();
    environment.workers = new DeviceSyncWorkers;
    return new std::shared_ptr<DeviceSyncModel>(make(std::move(environment)));
  }();
  return **model;
}

}  // namespace quillix
