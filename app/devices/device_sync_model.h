#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/desktopclipboard/automatic/automatic_clipboard_port.h"
#include "app/desktopclipboard/live/live_clipboard_coordinator_port.h"
#include "app/devices/activity_archive_pass_port.h"
#include "app/devices/device_sync_operations.h"
#include "app/devices/device_sync_pacer.h"
#include "app/devices/device_sync_status_texts.h"
#include "app/sync/device_sync_info.h"
#include "platform/clock/clock.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/dispatch/serial_queue.h"

namespace quillix {

// What a page asks of the session: run on a worker, may throw.
using DeviceSyncAction = std::function<void(DeviceSyncOperations&)>;

// The threads the model's tasks run on: the loop, the clipboard tick, the
// actions with the refresh, and the sharing toggles, each its own so that a
// consent change never waits behind a running synchronisation. They belong
// to the model's owner and must outlive the model's tasks.
struct DeviceSyncWorkers {
  DeviceSyncWorkers();
  dispatch::SerialQueue loop;
  dispatch::SerialQueue tick;
  dispatch::SerialQueue actions;
  dispatch::SerialQueue toggles;
};

// The one object through which the application drives device
// synchronisation: from launch to exit a loop advances pairing, synchronises
// the group, feeds the pasteboard bridge, ticks the live clipboard and runs
// the archive's pass; every user action and sharing toggle goes through it.
//
// Main-thread state: every accessor and operation is for the main thread,
// and observers are told there. The session is called only on the workers,
// never on the main thread, which never waits for them. The tasks hold the
// model weakly and end at their next step once it is gone.
class DeviceSyncModel : public std::enable_shared_from_this<DeviceSyncModel> {
 public:
  struct Environment {
    std::shared_ptr<DeviceSyncOperations> session;  // none when the session could not be made
    std::shared_ptr<AutomaticClipboardPort> automaticClipboard;
    std::shared_ptr<LiveClipboardCoordinatorPort> liveClipboard;
    std::shared_ptr<ActivityArchivePassPort> archive;
    std::shared_ptr<DeviceSyncPacer> pacer;
    const Clock* clock = &Clock::system();
    dispatch::DispatchQueue* mainQueue = nullptr;
    DeviceSyncWorkers* workers = nullptr;
  };

  // The process's model, made on first use with the process's one session;
  // when that session cannot be made, the model has none for good.
  static DeviceSyncModel& shared();
  // The archive pass that the process's model runs in each cycle, in place
  // of an idle one (none: idle again). Main thread only.
  static void setArchivePass(std::shared_ptr<ActivityArchivePassPort> pass);
  // Starts nothing.
  static std::shared_ptr<DeviceSyncModel> make(Environment environment);
  // What is shown before the session has said anything.
  static sync::DeviceSyncInfo emptySnapshot();

  ~DeviceSyncModel();
  DeviceSyncModel(const DeviceSyncModel&) = delete;
  DeviceSyncModel& operator=(const DeviceSyncModel&) = delete;

  const sync::DeviceSyncInfo& info() const { return info_; }
  // The one-line status under the pages; empty when all is well.
  const std::string& status() const { return status_; }
  // A user action is running.
  bool busy() const { return busy_; }
  // A sharing toggle is being saved.
  bool savingConsent() const { return savingConsent_; }
  // The pasteboard bridge has a scope but is not armed yet.
  bool automaticClipboardPreparing() const { return automaticClipboardPreparing_; }
  const std::shared_ptr<DeviceSyncOperations>& session() const { return environment_.session; }

  // Called on the main thread after the published state changed.
  std::uint64_t observe(std::function<void()> handler);
  void removeObserver(std::uint64_t token);

  // Starts the loop and the clipboard tick once; returns at once.
  void startBackgroundPairing();

  // Runs `action` on the session once no cycle runs, then refreshes the
  // snapshot; dropped while another action runs. A failure's text says
  // what `kind` of action failed.
  void run(DeviceSyncActionKind kind, DeviceSyncAction action);
  // A fresh snapshot, unless an action runs; `done` is called on the main
  // thread when it has ended (at once when it does nothing).
  void reload(std::function<void()> done = {});
  void setClipboardSynchronization(bool enabled);
  void setCloudLearning(bool enabled);
  void consent(bool learning, bool clipboard);
  // A notice of the page's own (what an image import found); the next action
  // or completed cycle replaces it like any other status.
  void setStatus(const std::string& text);

 private:
  class Task;

  // What may clear the status line's text: the next completed cycle, only a
  // round that synchronised, or only the user's next action.
  enum class StatusHold { cycle, synchronization, userAction };

  explicit DeviceSyncModel(Environment environment);

  // The published state, told to the observers at the end of each step.
  void publishInfo(const sync::DeviceSyncInfo& info, bool evenIfEqual);
  void changeStatus(const std::string& status, StatusHold hold = StatusHold::cycle);
  // Clears a text that `reached` may clear.
  void clearStatus(StatusHold reached);
  void setBusy(bool busy);
  void setSavingConsent(bool saving);
  void setPreparing(bool preparing);
  void announce();
  // Whether the main thread still has this model: what the neighbours ask
  // before they act for it.
  std::function<bool()> existence();

  void startLiveClipboard();
  static void runLoop(Task& task, DeviceSyncPacer& pacer);
  static void runTick(Task& task, DeviceSyncPacer& pacer);
  // One cycle; false once the model is gone.
  static bool poll(Task& task, bool pairingOnly);
  static bool failedCycle(Task& task, DeviceSyncOperations& session, const std::exception_ptr& failure,
                          bool pairingOnly);

  // Waits in short steps while a cycle runs; false once the model is gone.
  static bool waitForCycle(Task& task, DeviceSyncPacer& pacer);
  static void perform(Task& task, DeviceSyncOperations& session, DeviceSyncActionKind kind,
                      const DeviceSyncAction& action);
  // The toggles' save: `save` on the session, then the refresh.
  void saveSharing(std::function<void(DeviceSyncOperations&)> save, bool waitsForCycle, bool preparesBridge);
  static void failedSave(Task& task, DeviceSyncOperations& session);

  Environment environment_;
  sync::DeviceSyncInfo info_ = emptySnapshot();
  std::string status_;
  StatusHold statusHold_ = StatusHold::cycle;
  // Full cycles that failed since the last one that completed.
  int failedRounds_ = 0;
  bool busy_ = false;
  bool savingConsent_ = false;
  bool automaticClipboardPreparing_ = false;
  bool polling_ = false;
  bool loopStarted_ = false;
  bool tickStarted_ = false;

  bool changed_ = false;
  std::map<std::uint64_t, std::function<void()>> observers_;
  std::uint64_t lastToken_ = 0;
};

}  // namespace quillix
