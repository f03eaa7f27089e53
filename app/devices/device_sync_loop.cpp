#include <chrono>
#include <optional>

#include "app/devices/device_sync_model.h"
#include "app/devices/device_sync_status_texts.h"
#include "app/devices/device_sync_task.h"

namespace quillix {
namespace {

using namespace std::chrono_literals;

// Pairing answers quickly while someone waits for it.
constexpr std::chrono::nanoseconds kPairingPause = 2s;
constexpr std::chrono::nanoseconds kIdlePause = 5s;
constexpr std::chrono::nanoseconds kTickInterval = 1s;
// Every third cycle synchronises the group; the others only advance pairing.
constexpr std::uint64_t kFullCycleEvery = 3;
// Full rounds failing in a row before the status line tells of it: one
// failure is often a passing network change.
constexpr int kRoundsBeforeTelling = 3;

bool pairingInProgress(const sync::DeviceSyncInfo& info) { return info.joining || info.ownerPending || info.ticket; }

}  // namespace

void DeviceSyncModel::startBackgroundPairing() {
  if (loopStarted_) return;
  startLiveClipboard();
  loopStarted_ = true;
  environment_.workers->loop.async(
      [task = Task(weak_from_this(), *environment_.mainQueue), pacer = environment_.pacer]() mutable {
        runLoop(task, *pacer);
      });
}

void DeviceSyncModel::startLiveClipboard() {
  if (tickStarted_) return;
  tickStarted_ = true;
  environment_.workers->tick.async(
      [task = Task(weak_from_this(), *environment_.mainQueue), pacer = environment_.pacer]() mutable {
        runTick(task, *pacer);
      });
}

void DeviceSyncModel::runLoop(Task& task, DeviceSyncPacer& pacer) {
  for (std::uint64_t cycle = 0;; ++cycle) {
    if (!poll(task, cycle % kFullCycleEvery != 0)) return;
    const bool passed = task.awaiting([](DeviceSyncModel& model, std::function<void()> done) {
      model.environment_.archive->backgroundPass(model.existence(), false, std::move(done));
    });
    if (!passed) return;
    std::chrono::nanoseconds pause{};
    if (!task.step([&](DeviceSyncModel& model) {
          pause = model.info_.ticket || model.info_.joining ? kPairingPause : kIdlePause;
        })) {
      return;
    }
    pacer.pause(pause);
  }
}

void DeviceSyncModel::runTick(Task& task, DeviceSyncPacer& pacer) {
  while (task.step([](DeviceSyncModel& model) {
    auto& coordinator = *model.environment_.liveClipboard;
    coordinator.tick(true, false, model.existence());
    // Said once: it stays until the user acts or another text replaces it.
    if (coordinator.takeUnopenedNotice()) model.changeStatus(kUnopenedClipsText, StatusHold::userAction);
  })) {
    pacer.pause(kTickInterval);
  }
}

bool DeviceSyncModel::poll(Task& task, bool pairingOnly) {
  std::shared_ptr<DeviceSyncOperations> session;
  const bool present = task.step([&](DeviceSyncModel& model) {
    if (model.busy_ || model.polling_ || model.savingConsent_ || model.info_.joiningExpired) return;
    if (!model.environment_.session) return;
    model.polling_ = true;
    session = model.environment_.session;
  });
  if (!present) return false;
  if (!session) return true;

  std::exception_ptr failure;
  try {
    session->pollPairing();
    const sync::DeviceSyncInfo current = session->info();
    const std::optional<sync::AutomaticClipboardSession> automatic = session->automaticClipboardSession();

    // While live clipboard is in charge of the bridge, the cycle leaves it alone.
    bool live = false;
    std::optional<AutomaticClipboardPort::Upload> upload;
    if (!task.step([&](DeviceSyncModel& model) {
          auto& bridge = *model.environment_.automaticClipboard;
          live = model.environment_.liveClipboard->isActive();
          if (!live) upload = bridge.prepare(automatic, false);
          model.setPreparing(bridge.isPreparing());
        })) {
      return false;
    }
    if (upload) {
      session->enqueueAutomaticClipboard(upload->text, upload->scope);
      if (!task.step([&](DeviceSyncModel& model) { model.environment_.automaticClipboard->queued(*upload, false); })) {
        return false;
      }
    }

    if ((upload || !pairingOnly) && current.configured && (current.learning || current.clipboard)) {
      if (!live && !task.step([](DeviceSyncModel& model) { model.environment_.automaticClipboard->begin(); })) {
        return false;
      }
      const SyncPassResult result = session->synchronize();
      const std::optional<sync::AutomaticClipboardSession> after = session->automaticClipboardSession();
      const bool finished = task.awaiting([&](DeviceSyncModel& model, std::function<void()> done) {
        auto& bridge = *model.environment_.automaticClipboard;
        const auto coordinator = model.environment_.liveClipboard;
        if (live || coordinator->isActive()) {
          bridge.abandonPass();
          done();
          return;
        }
        // No received clip reaches the pasteboard once live clipboard has taken over.
        bridge.finish(after, result.received, model.environment_.clock->now(),
                      [coordinator] { return !coordinator->isActive(); }, std::move(done));
      });
      if (!finished) return false;
      if (!task.step([](DeviceSyncModel& model) {
            model.setPreparing(model.environment_.automaticClipboard->isPreparing());
          })) {
        return false;
      }
    }

    const sync::DeviceSyncInfo fresh = session->info();
    return task.step([&](DeviceSyncModel& model) {
      model.publishInfo(fresh, false);
      if (!pairingOnly) model.failedRounds_ = 0;
      model.clearStatus(pairingOnly ? StatusHold::cycle : StatusHold::synchronization);
      model.polling_ = false;
    });
  } catch (...) {
    failure = std::current_exception();
  }
  return failedCycle(task, *session, failure, pairingOnly);
}

bool DeviceSyncModel::failedCycle(Task& task, DeviceSyncOperations& session, const std::exception_ptr& failure,
                                  bool pairingOnly) {
  // Pairing tells the user at once; synchronisation once it kept failing,
  // and that stays until a round synchronises again.
  if (!task.step([&](DeviceSyncModel& model) {
        if (!pairingOnly) ++model.failedRounds_;
        if (pairingInProgress(model.info_)) {
          model.changeStatus(backgroundFailureText(failure));
        } else if (model.failedRounds_ >= kRoundsBeforeTelling) {
          model.changeStatus(lastingSyncFailureText(failure), StatusHold::synchronization);
        }
      })) {
    return false;
  }
  const std::optional<sync::DeviceSyncInfo> fresh = snapshotIfAny(session);
  return task.step([&](DeviceSyncModel& model) {
    if (fresh) model.publishInfo(*fresh, false);
    model.polling_ = false;
  });
}

}  // namespace quillix
