#pragma once

#include <cstdint>
#include <optional>

#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include "app/devices/device_sync_model.h"
#include "kit/relay/device_group_status.h"
#include "platform/clock/clock.h"

namespace quillix {

class FormSection;

// The section "在组设备": one row per member in the snapshot's order, with
// the platform's symbol, the name, when it was last seen, and on a device
// that manages the group a removal behind a confirmation.
class DeviceMemberSections final : public QWidget {
 public:
  DeviceMemberSections(DeviceSyncModel& model, const Clock& clock, QWidget* parent = nullptr);
  ~DeviceMemberSections() override;

  // The member whose removal awaits confirmation, and its dialog.
  const std::optional<GroupDeviceStatus>& removing() const { return removing_; }
  QMessageBox* confirmation() const { return confirmation_; }

  // Whether the last-seen times are being told again.
  bool refreshing() const { return refresh_.isActive(); }
  // How often the last-seen times are told again while the section is shown.
  static constexpr int kRefreshMilliseconds = 30'000;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void render();
  QWidget* row(const GroupDeviceStatus& member, bool canManage, bool busy, std::uint64_t now);
  void confirmRemoval(const GroupDeviceStatus& member);

  DeviceSyncModel& model_;
  const Clock& clock_;
  std::uint64_t observer_;
  FormSection* section_;
  QWidget* rows_;
  QVBoxLayout* rowsLayout_;
  QLabel* loading_;
  QTimer refresh_;
  std::optional<GroupDeviceStatus> removing_;
  QPointer<QMessageBox> confirmation_;
};

}  // namespace quillix
