#include <chrono>
#include <optional>
#include <utility>

#include "app/devices/device_sync_model.h"
#include "app/devices/device_sync_task.h"

namespace quillix {
namespace {

// Whatever went wrong, the user only needs to know the choice was not kept.
constexpr const char* kNotSaved = "设置未保存，请重试";

}  // namespace

void DeviceSyncModel::setClipboardSynchronization(bool enabled) {
  if (busy_ || savingConsent_ || !environment_.session) return;
  // The page shows the choice at once; the session's own values follow.
  sync::DeviceSyncInfo shown = info_;
  shown.clipboard = shown.automaticClipboard = enabled;
  publishInfo(shown, false);
  environment_.automaticClipboard->suspend();
  setPreparing(false);
  saveSharing([enabled](DeviceSyncOperations& session) { session.setClipboardSynchronization(enabled); }, true,
              enabled);
}

void DeviceSyncModel::consent(bool learning, bool clipboard) {
  if (savingConsent_ || !environment_.session) return;
  sync::DeviceSyncInfo shown = info_;
  shown.learning = learning;
  shown.clipboard = clipboard;
  if (!clipboard) shown.automaticClipboard = false;
  publishInfo(shown, false);
  if (!clipboard) {
    environment_.automaticClipboard->suspend();
    setPreparing(false);
  }
  // A consent change must take effect even while a synchronisation runs.
  saveSharing(
      [learning, clipboard](DeviceSyncOperations& session) { session.consent(learning, clipboard, false); }, false,
      false);
}

void DeviceSyncModel::saveSharing(std::function<void(DeviceSyncOperations&)> save, bool waitsForCycle,
                                  bool preparesBridge) {
  setSavingConsent(true);
  announce();
  environment_.workers->toggles.async([task = Task(weak_from_this(), *environment_.mainQueue),
                                       pacer = environment_.pacer, session = environment_.session,
                                       save = std::move(save), waitsForCycle, preparesBridge]() mutable {
    if (waitsForCycle && !waitForCycle(task, *pacer)) return;
    try {
      save(*session);
      const sync::DeviceSyncInfo fresh = session->info();
      if (!task.step([&](DeviceSyncModel& model) {
            model.publishInfo(fresh, true);
            model.changeStatus("");
          })) {
        return;
      }
      if (preparesBridge) {
        // What it stages is sent by the next cycle.
        const std::optional<sync::AutomaticClipboardSession> automatic = session->automaticClipboardSession();
        if (!task.step([&](DeviceSyncModel& model) {
              auto& bridge = *model.environment_.automaticClipboard;
              bridge.prepare(automatic, false);
              model.setPreparing(bridge.isPreparing());
            })) {
          return;
        }
      }
      task.step([](DeviceSyncModel& model) { model.setSavingConsent(false); });
      return;
    } catch (...) {
    }
    failedSave(task, *session);
  });
}

void DeviceSyncModel::failedSave(Task& task, DeviceSyncOperations& session) {
  // The refresh takes the shown choice back; without it the choice stays shown.
  const std::optional<sync::DeviceSyncInfo> fresh = snapshotIfAny(session);
  task.step([&](DeviceSyncModel& model) {
    if (fresh) model.publishInfo(*fresh, true);
    model.changeStatus(kNotSaved);
    model.setSavingConsent(false);
  });
}

}  // namespace quillix
