#pragma once

#include <cstdint>

#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>

#include "app/devices/device_sync_model.h"
#include "app/settings/devices/device_invitation_view.h"
#include "platform/clock/clock.h"

namespace quillix {

class FormSection;
class GroupedForm;

// The page "设备与同步" of the settings window: it draws the model's snapshot
// and flags, and hands every change to the model; it holds no sync logic.
// Its rows are shown, hidden, enabled and filled again on each change the
// model announces, while the text fields keep their text, cursor and focus.
class MacDeviceSyncView final : public QWidget {
 public:
  explicit MacDeviceSyncView(DeviceSyncModel& model, const Clock& clock = Clock::system(), QWidget* parent = nullptr);
  ~MacDeviceSyncView() override;

  DeviceSyncModel& model() const { return model_; }

  // What the page has open now, if anything.
  DeviceInvitationView* invitation() const { return invitation_; }
  QMessageBox* leaveConfirmation() const { return leaveConfirmation_; }
  QFileDialog* imageDialog() const { return imageDialog_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void buildConnect();
  void buildGroup();
  void buildSync();
  void buildVerification();
  void render();
  void renderConnectButtons();
  void filterAccessCode();
  void fillServerAfterReload();

  void openInvitation();
  void confirmLeaving();
  void chooseImage();
  void importImage(const QString& file);

  DeviceSyncModel& model_;
  const Clock& clock_;
  std::uint64_t observer_ = 0;
  GroupedForm* form_;

  FormSection* connect_ = nullptr;
  QLineEdit* server_ = nullptr;
  QPushButton* create_ = nullptr;
  QLineEdit* accessCode_ = nullptr;
  QPushButton* join_ = nullptr;
  QPushButton* imageButton_ = nullptr;
  bool filtering_ = false;

  FormSection* group_ = nullptr;
  QLabel* count_ = nullptr;
  QPushButton* invite_ = nullptr;
  QLabel* manageHint_ = nullptr;

  FormSection* sync_ = nullptr;
  QCheckBox* learning_ = nullptr;
  QCheckBox* cloudLearning_ = nullptr;
  QLabel* cloudPhase_ = nullptr;
  QCheckBox* clipboard_ = nullptr;
  QLabel* preparing_ = nullptr;
  QPushButton* syncNow_ = nullptr;

  FormSection* verification_ = nullptr;
  QLabel* code_ = nullptr;
  QLabel* compareNote_ = nullptr;
  QPushButton* confirmCode_ = nullptr;
  QPushButton* retryConfirm_ = nullptr;
  QPushButton* fetchCode_ = nullptr;
  QPushButton* resendJoin_ = nullptr;
  QPushButton* otherInvitation_ = nullptr;

  QWidget* members_ = nullptr;
  QWidget* waiting_ = nullptr;
  QLabel* departed_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QLabel* status_ = nullptr;

  // The server field takes the snapshot's address once the page's reload has ended.
  bool fillServer_ = false;
  QPointer<QWidget> keptFocus_;
  QPointer<DeviceInvitationView> invitation_;
  QPointer<QMessageBox> leaveConfirmation_;
  QPointer<QFileDialog> imageDialog_;
};

}  // namespace quillix
