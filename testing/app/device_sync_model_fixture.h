#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "app/devices/device_sync_model.h"
#include "platform/dispatch/main_queue.h"
#include "testing/app/recording_device_sync_ports.h"
#include "testing/app/scripted_device_sync_session.h"
#include "testing/app/virtual_pacer.h"
#include "testing/manual_clock.h"

namespace quillix::testing {

// A device sync model over recording ports and virtual time, with a scripted
// session unless it is given another; the test thread is the main thread and
// pumps the main queue.
class DeviceSyncModelHarness {
 public:
  // Long enough for a loaded machine under the sanitizers; never reached when all is well.
  static constexpr std::chrono::seconds kPatience{60};
  // The loop and the clipboard tick.
  static constexpr std::size_t kBackgroundWorkers = 2;

  virtual ~DeviceSyncModelHarness() { endModel(); }

  DeviceSyncModel& makeModel(bool withSession = true) { return makeModel(withSession ? session : nullptr); }
  DeviceSyncModel& makeModel(std::shared_ptr<DeviceSyncOperations> operations) {
    DeviceSyncModel::Environment environment;
    environment.session = std::move(operations);
    environment.automaticClipboard = ownBridge ? ownBridge : bridge;
    environment.liveClipboard = coordinator;
    environment.archive = archive;
    environment.pacer = pacer;
    environment.clock = &clock;
    environment.mainQueue = &dispatch::MainQueue::shared();
    environment.workers = &workers;
    model = DeviceSyncModel::make(std::move(environment));
    observer = model->observe([this] { ++announcements; });
    return *model;
  }

  // Pumps the main queue until `predicate` holds.
  static bool until(const std::function<bool()>& predicate) {
    return dispatch::MainQueue::shared().runUntil(predicate, kPatience);
  }
  // Until `count` workers wait in a pause: with the loop's two, every task is at rest.
  bool settled(std::size_t count = kBackgroundWorkers) {
    return until([&] { return pacer->waiting() == count; });
  }
  // Starts the loop and lets its first cycle end.
  void start() {
    model->startBackgroundPairing();
    ASSERT_TRUE(settled());
  }
  // Virtual time moves on second by second, every task at rest after each.
  void advance(int seconds, std::size_t count = kBackgroundWorkers) {
    for (int second = 0; second < seconds; ++second) {
      pacer->advance(std::chrono::seconds(1));
      ASSERT_TRUE(settled(count)) << "after " << second + 1 << " s";
    }
  }
  // Pauses of the loop, told apart from the tick's and the actions' by their length.
  std::vector<std::chrono::nanoseconds> loopPauses() const {
    std::vector<std::chrono::nanoseconds> out;
    for (const auto pause : pacer->pauses()) {
      if (pause >= std::chrono::seconds(2)) out.push_back(pause);
    }
    return out;
  }

  // Destroys the model and lets every worker reach its end.
  void endModel() {
    // The session blocks its caller: the main thread never calls it.
    for (const auto& call : session->calls()) {
      EXPECT_NE(call.thread, std::this_thread::get_id()) << call.name << " ran on the main thread";
    }
    model.reset();
    session->releaseAll();
    pacer->release();
    std::atomic<int> ended{0};
    for (auto* queue : {&workers.loop, &workers.tick, &workers.actions, &workers.toggles}) {
      queue->async([&ended] { ++ended; });
    }
    EXPECT_TRUE(until([&] { return ended == 4; }));
  }

  // For the next row of a table: the model ended, fresh fakes and time.
  void nextCase() {
    endModel();
    session = std::make_shared<ScriptedDeviceSyncSession>();
    bridge = std::make_shared<RecordingAutomaticClipboard>();
    coordinator = std::make_shared<RecordingLiveClipboardCoordinator>();
    archive = std::make_shared<RecordingArchivePass>();
    pacer = std::make_shared<VirtualPacer>();
    announcements = 0;
  }

  std::shared_ptr<ScriptedDeviceSyncSession> session = std::make_shared<ScriptedDeviceSyncSession>();
  std::shared_ptr<RecordingAutomaticClipboard> bridge = std::make_shared<RecordingAutomaticClipboard>();
  // A real bridge for the model instead of the recording one, when set.
  std::shared_ptr<AutomaticClipboardPort> ownBridge;
  std::shared_ptr<RecordingLiveClipboardCoordinator> coordinator =
      std::make_shared<RecordingLiveClipboardCoordinator>();
  std::shared_ptr<RecordingArchivePass> archive = std::make_shared<RecordingArchivePass>();
  std::shared_ptr<VirtualPacer> pacer = std::make_shared<VirtualPacer>();
  ManualClock clock;
  DeviceSyncWorkers workers;
  std::shared_ptr<DeviceSyncModel> model;
  std::uint64_t observer = 0;
  int announcements = 0;
};

class DeviceSyncModelTest : public ::testing::Test, public DeviceSyncModelHarness {};

}  // namespace quillix::testing
