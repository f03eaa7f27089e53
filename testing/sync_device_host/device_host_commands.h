#pragma once

#include <string>

#include "app/sync/session/device_sync_session.h"
#include "platform/json/json.h"
#include "testing/manual_clock.h"

namespace quillix::testing {

// One device sync session driven by JSON commands: {"command": name, …}.
// Every answer is an object with "ok"; a failure names its error as
// "Enumeration.case" (with the relay's status for HTTP statuses).
class DeviceHostCommands {
 public:
  explicit DeviceHostCommands(double now);

  json::Value run(const json::Value& command);
  bool quitting() const { return quitting_; }

 private:
  json::Value perform(const std::string& name, const json::Value& command);
  json::Value info();
  void learn(const std::string& reading, const std::string& text);

  ManualClock clock_;
  sync::DeviceSyncSession session_;
  bool quitting_ = false;
};

}  // namespace quillix::testing
