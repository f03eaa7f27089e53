#include "app/settings/devices/device_member_sections.h"

#include <QHBoxLayout>
#include <QPushButton>

#include "app/settings/devices/device_symbol.h"
#include "app/settings/devices/device_sync_view_identifiers.h"
#include "app/settings/devices/last_seen_text.h"
#include "app/settings/devices/page_texts.h"
#include "app/settings/panes/grouped_form.h"

namespace quillix {

DeviceMemberSections::DeviceMemberSections(DeviceSyncModel& model, const Clock& clock, QWidget* parent)
    : QWidget(parent), model_(model), clock_(clock) {
  setObjectName(device_sync_ids::memberSection);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  section_ = new FormSection(QString::fromUtf8("在组设备"), this);
  layout->addWidget(section_);
  rows_ = new QWidget();
  rowsLayout_ = new QVBoxLayout(rows_);
  rowsLayout_->setContentsMargins(0, 0, 0, 0);
  section_->addRow(rows_);
  loading_ = page_texts::secondary(QString::fromUtf8("正在读取设备列表…"));
  loading_->setObjectName(device_sync_ids::membersLoading);
  section_->addRow(loading_);

  // "N 分钟前" keeps counting while the list is on screen.
  refresh_.setInterval(kRefreshMilliseconds);
  connect(&refresh_, &QTimer::timeout, this, [this] { render(); });
  observer_ = model_.observe([this] { render(); });
  render();
}

DeviceMemberSections::~DeviceMemberSections() { model_.removeObserver(observer_); }

void DeviceMemberSections::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  render();
  refresh_.start();
}

void DeviceMemberSections::hideEvent(QHideEvent* event) {
  refresh_.stop();
  QWidget::hideEvent(event);
}

void DeviceMemberSections::render() {
  const sync::DeviceSyncInfo& info = model_.info();
  // Rebuilt whole: the rows hold no text the user types.
  while (QLayoutItem* item = rowsLayout_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  const std::uint64_t now = clock_.now();
  for (const GroupDeviceStatus& member : info.devices) {
    rowsLayout_->addWidget(row(member, info.canManage, model_.busy(), now));
  }
  rows_->setVisible(!info.devices.empty());
  loading_->setVisible(info.devices.empty());
}

QWidget* DeviceMemberSections::row(const GroupDeviceStatus& member, bool canManage, bool busy, std::uint64_t now) {
  auto* row = new QWidget();
  row->setObjectName(QString(device_sync_ids::memberRowPrefix) + QString::fromStdString(member.device.text()));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);

  const char* symbolName = deviceSymbolName(member);
  auto* symbol = new QLabel(row);
  symbol->setObjectName(device_sync_ids::memberSymbol);
  symbol->setFixedWidth(24);
  symbol->setAlignment(Qt::AlignCenter);
  symbol->setPixmap(deviceSymbolIcon(symbolName, palette()).pixmap(20, 20));
  symbol->setAccessibleDescription(symbolName);
  layout->addWidget(symbol);

  auto* lines = new QVBoxLayout();
  lines->setSpacing(3);
  QLabel* name = page_texts::plain(
      QString::fromStdString(member.displayName()) + (member.isSelf ? QString::fromUtf8(" · 本机") : ""), row);
  name->setObjectName(device_sync_ids::memberName);
  lines->addWidget(name);
  QLabel* state = nullptr;
  // Only shown: the relay's flag is unsigned, so nothing removes the device
  // but the user.
  if (member.inactive) {
    state = page_texts::secondary(QString::fromUtf8("已离线过期"), row);
  } else if (member.lastSeen != 0) {
    state = page_texts::caption(QString::fromStdString(lastSeenText(member.lastSeen, now)), row);
  } else {
    state = page_texts::caption(QString::fromUtf8("等待设备更新连接信息"), row);
  }
  state->setObjectName(device_sync_ids::memberState);
  lines->addWidget(state);
  layout->addLayout(lines, 1);

  if (canManage && !member.isSelf) {
    auto* remove = new QPushButton(QString::fromUtf8("移除"), row);
    remove->setObjectName(device_sync_ids::memberRemove);
    remove->setEnabled(!busy);
    connect(remove, &QPushButton::clicked, this, [this, member] { confirmRemoval(member); });
    layout->addWidget(remove);
  }
  return row;
}

void DeviceMemberSections::confirmRemoval(const GroupDeviceStatus& member) {
  if (confirmation_) return;
  removing_ = member;
  confirmation_ = new QMessageBox(this);
  confirmation_->setObjectName(device_sync_ids::removeConfirmation);
  confirmation_->setAttribute(Qt::WA_DeleteOnClose);
  confirmation_->setWindowModality(Qt::WindowModal);
  confirmation_->setWindowTitle(QString::fromUtf8("移除此设备？"));
  confirmation_->setText(QString::fromUtf8("移除此设备？"));
  confirmation_->setInformativeText(
      QString::fromUtf8("设备联网获知离组后会清除本机词库、学习记录和共享资料。完全离线时不能立即执行远程清除。"));
  QPushButton* remove =
      confirmation_->addButton(QString::fromUtf8("移除并清除该设备的个人资料"), QMessageBox::DestructiveRole);
  confirmation_->addButton(QString::fromUtf8("取消"), QMessageBox::RejectRole);
  // The member is captured now: the dialog has closed, and `removing_` is
  // cleared, by the time the button's own handler runs.
  connect(remove, &QPushButton::clicked, this, [this, device = member.device] {
    model_.run(DeviceSyncActionKind::removal, [device](DeviceSyncOperations& session) { session.removeDevice(device); });
  });
  // However the dialog closes, nothing waits for confirmation any more.
  connect(confirmation_, &QMessageBox::finished, this, [this] { removing_.reset(); });
  confirmation_->open();
}

}  // namespace quillix
