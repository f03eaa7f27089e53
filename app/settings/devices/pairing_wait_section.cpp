#include "app/settings/devices/pairing_wait_section.h"

#include <QDateTime>
#include <QLocale>
#include <QVBoxLayout>

#include "app/settings/devices/device_sync_view_identifiers.h"
#include "app/settings/devices/page_texts.h"
#include "app/settings/panes/grouped_form.h"

namespace quillix {
namespace {

void cancelJoining(DeviceSyncOperations& session) { session.cancelJoining(); }

QPushButton* actionButton(const QString& text, const char* name, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(name);
  return button;
}

}  // namespace

PairingWaitSection::PairingWaitSection(DeviceSyncModel& model, QWidget* parent)
    : QWidget(parent), model_(model), waiting_(new QWidget()), expired_(new QWidget()) {
  setObjectName(device_sync_ids::waitSection);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* section = new FormSection({}, this);
  layout->addWidget(section);

  auto* waiting = new QVBoxLayout(waiting_);
  waiting->setContentsMargins(0, 0, 0, 0);
  QLabel* title = page_texts::headline(QString::fromUtf8("等待邀请设备完成连接"), waiting_);
  title->setObjectName(device_sync_ids::waitTitle);
  waiting->addWidget(title);
  waiting->addWidget(page_texts::secondary(QString::fromUtf8("只需发出邀请的设备在线，其他设备可以离线。"), waiting_));
  deadline_ = page_texts::caption({}, waiting_);
  deadline_->setObjectName(device_sync_ids::waitDeadline);
  waiting->addWidget(deadline_);
  QPushButton* retry = actionButton(QString::fromUtf8("立即重试"), device_sync_ids::waitRetry, waiting_);
  connect(retry, &QPushButton::clicked, this,
          [this] { model_.run(DeviceSyncActionKind::joining, [](DeviceSyncOperations& session) { session.pollPairing(); }); });
  QPushButton* cancel = actionButton(QString::fromUtf8("取消连接"), device_sync_ids::waitCancel, waiting_);
  connect(cancel, &QPushButton::clicked, this, [this] { model_.run(DeviceSyncActionKind::joining, cancelJoining); });
  auto* buttons = new QHBoxLayout();
  buttons->addWidget(retry);
  buttons->addWidget(cancel);
  buttons->addStretch(1);
  waiting->addLayout(buttons);
  section->addRow(waiting_);

  auto* expired = new QVBoxLayout(expired_);
  expired->setContentsMargins(0, 0, 0, 0);
  expired->addWidget(page_texts::headline(QString::fromUtf8("连接已超时"), expired_));
  expired->addWidget(
      page_texts::secondary(QString::fromUtf8("请在发出邀请的设备重新生成接入码，再扫码或输入新码。"), expired_));
  QPushButton* restart = actionButton(QString::fromUtf8("重新接入"), device_sync_ids::waitRestart, expired_);
  connect(restart, &QPushButton::clicked, this, [this] { model_.run(DeviceSyncActionKind::joining, cancelJoining); });
  auto* restartRow = new QHBoxLayout();
  restartRow->addWidget(restart);
  restartRow->addStretch(1);
  expired->addLayout(restartRow);
  section->addRow(expired_);

  observer_ = model_.observe([this] { render(); });
  render();
}

PairingWaitSection::~PairingWaitSection() { model_.removeObserver(observer_); }

QString PairingWaitSection::deadlineText(std::uint64_t expiresAt) {
  const QDateTime deadline = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(expiresAt));
  return QString::fromUtf8("本次请求截止 ") + QLocale::system().toString(deadline.time(), QLocale::ShortFormat);
}

void PairingWaitSection::render() {
  const sync::DeviceSyncInfo& info = model_.info();
  expired_->setVisible(info.joiningExpired);
  waiting_->setVisible(!info.joiningExpired);
  deadline_->setText(deadlineText(info.joiningExpiresAt));
}

}  // namespace quillix
