#pragma once

#include <cstdint>

#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include "app/devices/device_sync_model.h"

namespace quillix {

// Shown on a device that joins by quick pairing: it asks the user to wait for
// the inviting device until the request's deadline, and once that has passed
// offers to start again. Its buttons are never disabled: a press while the
// model is busy is dropped by the model.
class PairingWaitSection final : public QWidget {
 public:
  explicit PairingWaitSection(DeviceSyncModel& model, QWidget* parent = nullptr);
  ~PairingWaitSection() override;

  // "本次请求截止 " and the deadline as the system's short local time of day.
  static QString deadlineText(std::uint64_t expiresAt);

 private:
  void render();

  DeviceSyncModel& model_;
  std::uint64_t observer_;
  QWidget* waiting_;
  QWidget* expired_;
  QLabel* deadline_;
};

}  // namespace quillix
