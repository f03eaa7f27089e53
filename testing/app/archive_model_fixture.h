#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/archivecapture/activity_archive_location.h"
#include "app/settings/archive/activity_archive_model.h"
#include "kit/archive/request/activity_operation.h"
#include "kit/archive/request/signed_activity_request.h"
#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/serial_queue.h"
#include "testing/app/scripted_device_sync_session.h"
#include "testing/archive_connection_fixture.h"
#include "testing/archive_server_fixture.h"
#include "testing/gzip_inflate.h"
#include "testing/manual_clock.h"

namespace quillix::testing {

// The capture's switches as the model threw them, in order, with the thread.
class RecordingCaptureControl final : public ActivityArchiveCaptureControl {
 public:
  std::vector<std::string> calls;
  bool offMainThread = false;

  void stop() override { note("stop"); }
  void refresh(bool permitted, bool force) override {
    note(std::string("refresh:") + (permitted ? "permitted" : "-") + (force ? ",force" : ""));
  }
  void observeClipboardIfPermitted(bool active) override { note(active ? "observe:active" : "observe:-"); }
  void clearClipboardAttemptedVersion() override { note("clearAttempted"); }

 private:
  void note(std::string call) {
    offMainThread = offMainThread || !dispatch::MainQueue::shared().isCurrent();
    calls.push_back(std::move(call));
  }
};

// One request the fake archive server received: its operation and body.
struct ArchiveCall {
  ActivityOperation operation;
  json::Value body;
};

// The archive page model over a scripted device sync session that answers
// live connections of a real group of two (device 1 holds every permission,
// device 2 only learning), the fake archive server over HTTPS, a recording
// capture and a virtual clock. The test thread is the main thread.
class ArchiveModelFixture : public ArchiveServerFixture {
 protected:
  static constexpr std::chrono::seconds kPatience{60};

  ArchiveConnectionGroup g;
  ManualClock clock;
  std::shared_ptr<ScriptedDeviceSyncSession> session = std::make_shared<ScriptedDeviceSyncSession>();
  bool sessionPresent = true;
  std::shared_ptr<RecordingCaptureControl> capture = std::make_shared<RecordingCaptureControl>();
  dispatch::SerialQueue worker{dispatch::queueLabel(".test-archive-model")};
  std::shared_ptr<ActivityArchiveModel> model;

  void SetUp() override {
    ArchiveServerFixture::SetUp();
    clock.setWallTime(static_cast<double>(kNow));
    asManager();
    ActivityArchiveModel::Environment environment;
    environment.session = [this]() -> std::shared_ptr<DeviceSyncOperations> {
      return sessionPresent ? session : nullptr;
    };
    environment.capture = capture;
    environment.clock = &clock;
    environment.mainQueue = &dispatch::MainQueue::shared();
    environment.worker = &worker;
    model = ActivityArchiveModel::make(std::move(environment));
  }

  void asManager() { session->setArchiveConnection(ActivityArchiveLiveConnection{g.connection(), g.self}); }
  // Device 2, which lacks the clipboard permission.
  void asMember() {
    ActivityArchiveConnection connection = g.connection();
    connection.device = g.peer.device();
    session->setArchiveConnection(ActivityArchiveLiveConnection{connection, g.peer});
  }

  // Runs one operation to its end.
  void run(const std::function<void(ActivityArchiveModel::Done)>& operation) {
    bool done = false;
    operation([&] { done = true; });
    ASSERT_TRUE(dispatch::MainQueue::shared().runUntil([&] { return done; }, kPatience));
  }
  void reload() {
    run([&](auto done) { model->reload(done); });
  }
  void connect(const std::string& server) {
    model->setServer(server);
    run([&](auto done) { model->connect(done); });
  }
  void setEnabled(bool wanted) {
    run([&](auto done) { model->setEnabled(wanted, done); });
  }
  void setGroup(bool enabled) {
    run([&](auto done) { model->setGroup(enabled, done); });
  }
  void applyDeviceSettings() {
    run([&](auto done) { model->applyDeviceSettings(done); });
  }
  void pass(bool retryRejected = false) {
    run([&](auto done) { model->backgroundPass([] { return true; }, retryRejected, done); });
  }

  std::string address() const { return endpoint.text(); }
  // Connected to the fake and recording the input method's output.
  void enable() {
    connect(address());
    setEnabled(true);
    ASSERT_TRUE(model->configuration().collecting()) << model->message();
  }
  // Device 1's queue.
  std::shared_ptr<ActivityLocalEventQueue> queue() { return ActivityArchiveLocation::queue(g.connection()); }

  // What the fake received since the last clear, in order.
  std::vector<ArchiveCall> calls() const {
    std::vector<ArchiveCall> out;
    for (const LoggedRequest& logged : server.log()) {
      std::string text = logged.body;
      if (logged.headers.find("Content-Encoding") != logged.headers.end()) {
        text = inflateGzip(viewOf(logged.body), 1 << 24).value_or("");
      }
      const auto request = SignedActivityRequest::fromJson(json::parse(text));
      const std::string body(request.body.begin(), request.body.end());
      out.push_back({request.operation, body.empty() ? json::Value() : json::parse(body)});
    }
    return out;
  }
  std::vector<ActivityOperation> operations() const {
    std::vector<ActivityOperation> out;
    for (const ArchiveCall& call : calls()) out.push_back(call.operation);
    return out;
  }
};

}  // namespace quillix::testing
