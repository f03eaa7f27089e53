#pragma once

#include <cstdint>

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "app/devices/device_sync_model.h"
#include "platform/clock/clock.h"

class QProgressBar;

namespace quillix {

// The sheet "接入新设备": the live quick-pair ticket as a QR code and as the
// six-digit access code with its countdown, redrawn every second from the
// wall clock and on every change of the model.
class DeviceInvitationView final : public QDialog {
 public:
  DeviceInvitationView(DeviceSyncModel& model, const Clock& clock, QWidget* parent = nullptr);
  ~DeviceInvitationView() override;

  static constexpr int kTickMilliseconds = 1000;
  // The QR code's side inside its white frame, and the frame's.
  static constexpr int kCodeSide = 234;
  static constexpr int kFrameSide = 270;

  // Recomputes what the sheet shows; the timer calls it every second.
  void render();

 private:
  DeviceSyncModel& model_;
  const Clock& clock_;
  std::uint64_t observer_;
  QTimer tick_;
  QWidget* generating_;
  QLabel* none_;
  QLabel* expired_;
  QWidget* live_;
  QLabel* qr_;
  QLabel* code_;
  QLabel* countdown_;
  QLabel* hint_;
  QPushButton* regenerate_;
  QPushButton* withdraw_;
  QLabel* status_;
};

}  // namespace quillix
