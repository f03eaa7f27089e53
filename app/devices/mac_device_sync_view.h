#pragma once

#include <string>

#include <QWidget>

#include "app/devices/device_sync_model.h"

namespace quillix {

// The devices page of the settings window, over the model it observes.
class MacDeviceSyncView final : public QWidget {
 public:
  struct ViewState {
    std::string server;
    std::string accessCode;
    bool importingQR = false;
    bool disconnecting = false;
    bool showingInvitation = false;
  };

  explicit MacDeviceSyncView(DeviceSyncModel& model, QWidget* parent = nullptr);

  DeviceSyncModel& model() const { return model_; }
  const ViewState& state() const { return state_; }

 private:
  DeviceSyncModel& model_;
  ViewState state_;
};

}  // namespace quillix
