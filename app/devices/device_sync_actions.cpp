#include <chrono>
#include <optional>
#include <utility>

#include "app/devices/device_sync_model.h"
#include "app/devices/device_sync_status_texts.h"
#include "app/devices/device_sync_task.h"

namespace quillix {
namespace {

using namespace std::chrono_literals;

// How often a waiting action looks whether the running cycle has ended.
constexpr std::chrono::nanoseconds kCycleCheck = 50ms;

}  // namespace

void DeviceSyncModel::run(DeviceSyncActionKind kind, DeviceSyncAction action) {
  if (busy_ || !environment_.session) return;
  setBusy(true);
  announce();
  environment_.workers->actions.async([task = Task(weak_from_this(), *environment_.mainQueue),
                                       pacer = environment_.pacer, session = environment_.session, kind,
                                       action = std::move(action)]() mutable {
    if (!waitForCycle(task, *pacer)) return;
    perform(task, *session, kind, action);
  });
}

void DeviceSyncModel::reload(std::function<void()> done) {
  if (busy_ || !environment_.session) {
    if (done) done();
    return;
  }
  setBusy(true);
  announce();
  // Reads only: it does not wait for a running cycle.
  environment_.workers->actions.async([task = Task(weak_from_this(), *environment_.mainQueue),
                                       session = environment_.session, done = std::move(done)]() mutable {
    perform(task, *session, DeviceSyncActionKind::refresh, [](DeviceSyncOperations&) {});
    task.step([&](DeviceSyncModel&) {
      if (done) done();
    });
  });
}

void DeviceSyncModel::setCloudLearning(bool enabled) {
  run(DeviceSyncActionKind::cloudLearning, [enabled](DeviceSyncOperations& session) {
    if (enabled) {
      session.enableCloudLearningMigration();
    } else {
      session.disableCloudLearningMigration();
    }
  });
}

bool DeviceSyncModel::waitForCycle(Task& task, DeviceSyncPacer& pacer) {
  for (;;) {
    bool polling = false;
    if (!task.step([&](DeviceSyncModel& model) { polling = model.polling_; })) return false;
    if (!polling) return true;
    pacer.pause(kCycleCheck);
  }
}

void DeviceSyncModel::perform(Task& task, DeviceSyncOperations& session, DeviceSyncActionKind kind,
                              const DeviceSyncAction& action) {
  std::exception_ptr failure;
  try {
    action(session);
    const sync::DeviceSyncInfo fresh = session.info();
    task.step([&](DeviceSyncModel& model) {
      model.publishInfo(fresh, true);
      // A refresh changes nothing: what lasts until something changes stays.
      model.clearStatus(kind == DeviceSyncActionKind::refresh ? StatusHold::cycle : StatusHold::userAction);
      model.setBusy(false);
    });
    return;
  } catch (...) {
    failure = std::current_exception();
  }
  const std::string text = actionFailureText(kind, failure);
  if (!task.step([&](DeviceSyncModel& model) { model.changeStatus(text); })) return;
  const std::optional<sync::DeviceSyncInfo> fresh = snapshotIfAny(session);
  task.step([&](DeviceSyncModel& model) {
    if (fresh) model.publishInfo(*fresh, true);
    model.setBusy(false);
  });
}

}  // namespace quillix
