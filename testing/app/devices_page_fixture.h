#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QWidget>

#include "app/settings/devices/device_sync_view_identifiers.h"
#include "kit/relay/device_group_status.h"
#include "platform/encoding/uuid.h"
#include "testing/app/device_sync_model_fixture.h"
#include "testing/app/offscreen_application.h"
#include "testing/app/page_driving.h"

namespace quillix::testing {

// The devices pages over the real model, whose session is scripted.
class DevicesPageTest : public ::testing::Test, public DeviceSyncModelHarness {
 protected:
  DevicesPageTest() { makeModel(); }

  // The session answers `info` from now on, and the model shows it.
  void showing(const sync::DeviceSyncInfo& info) {
    session->setInfo(info);
    model->reload();
    ASSERT_TRUE(pumpUntil([&] { return !model->busy(); }));
  }
  // Holds the session in `operation` so that the model stays busy.
  void busyIn(const char* operation) {
    session->block(operation);
    model->run(DeviceSyncActionKind::synchronization, [operation](DeviceSyncOperations& s) {
      if (std::string(operation) == "synchronize") s.synchronize();
      if (std::string(operation) == "makeQuickInvitation") s.makeQuickInvitation();
    });
    ASSERT_TRUE(pumpUntil([&] { return session->blockedIn(operation); }));
  }
  // Lets the held operation end and the model settle.
  void release(const char* operation) {
    session->release(operation);
    ASSERT_TRUE(pumpUntil([&] { return !model->busy(); }));
  }
  // Presses `name` inside `root` and lets the action it started end.
  void press(QWidget& root, const char* name) {
    auto* button = root.findChild<QAbstractButton*>(name);
    ASSERT_NE(button, nullptr) << name;
    button->click();
    ASSERT_TRUE(pumpUntil([&] { return !model->busy(); }));
  }
  // The arguments the session was called with, from the `from`-th on.
  std::vector<std::string> argumentsSince(std::size_t from) const {
    const auto all = session->arguments();
    return {all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end()};
  }

  static GroupDeviceStatus member(const char* kind, std::uint64_t lastSeen = 0, bool inactive = false,
                                  bool isSelf = false) {
    GroupDeviceStatus status;
    status.device = encoding::Uuid::random();
    status.kind = kind;
    status.lastSeen = lastSeen;
    status.inactive = inactive;
    status.isSelf = isSelf;
    return status;
  }
  // A configured group of this Mac and the given members.
  static sync::DeviceSyncInfo group(std::vector<GroupDeviceStatus> devices, bool canManage) {
    sync::DeviceSyncInfo info = DeviceSyncModel::emptySnapshot();
    info.configured = true;
    info.canManage = canManage;
    info.count = static_cast<std::int64_t>(devices.size());
    info.devices = std::move(devices);
    info.endpoint = "https://relay.example";
    info.learning = true;
    return info;
  }

  QApplication& application = offscreenApplication();
};

// Whether `name` inside `root` would be on screen with `root`.
inline bool shownIn(const QWidget& root, const char* name) {
  const auto* widget = root.findChild<QWidget*>(name);
  return widget && widget->isVisibleTo(&root);
}
inline bool enabledIn(const QWidget& root, const char* name) {
  const auto* widget = root.findChild<QWidget*>(name);
  return widget && widget->isEnabled();
}
inline QString textIn(const QWidget& root, const char* name) {
  if (const auto* label = root.findChild<QLabel*>(name)) return label->text();
  if (const auto* button = root.findChild<QAbstractButton*>(name)) return button->text();
  return "(none)";
}

}  // namespace quillix::testing
