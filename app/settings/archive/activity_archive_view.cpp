#include "app/settings/archive/activity_archive_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/settings/archive/archive_byte_count.h"
#include "app/settings/panes/grouped_form.h"

namespace quillix {
namespace {

QString text(const char* utf8) { return QString::fromUtf8(utf8); }
QString text(const std::string& utf8) { return QString::fromStdString(utf8); }

template <typename Widget>
Widget* named(Widget* widget, const char* name) {
  widget->setObjectName(name);
  return widget;
}

QCheckBox* checkBox(const char* label, const char* name) { return named(new QCheckBox(text(label)), name); }
QPushButton* button(const char* label, const char* name) { return named(new QPushButton(text(label)), name); }

QSpinBox* stepper(const char* prefix, const char* suffix, int maximum, const char* name) {
  auto* box = named(new QSpinBox, name);
  box->setRange(1, maximum);
  box->setSingleStep(1);
  box->setPrefix(text(prefix));
  box->setSuffix(text(suffix));
  return box;
}

int clamped(std::int64_t value, int low, int high) {
  return static_cast<int>(std::clamp<std::int64_t>(value, low, high));
}

// Every caller's pass runs while the page's task is not cancelled, which a
// button's task never is.
bool stillWanted() { return true; }

}  // namespace

ActivityArchiveView::ActivityArchiveView(ActivityArchiveModel& model, QWidget* parent)
    : QWidget(parent), model_(model), form_(new GroupedForm(this)) {
  setObjectName("activity-archive-view");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* title = named(new QLabel(text("隐私与归档"), this), "archive-title");
  QFont font = title->font();
  font.setPointSizeF(font.pointSizeF() * 1.4);
  font.setBold(true);
  title->setFont(font);
  title->setContentsMargins(20, 12, 20, 0);
  layout->addWidget(title);
  layout->addWidget(form_);

  buildServer();
  buildGroup();
  buildDevice();
  buildLocal();
  messageSection_ = form_->addSection();
  message_ = named(messageSection_->addText({}), "archive-message");
  message_->setForegroundRole(QPalette::PlaceholderText);
  progress_ = named(new QProgressBar, "archive-progress");
  progress_->setRange(0, 0);
  form_->addEmbedded(progress_);

  observer_ = model_.observe([this] { refresh(); });
  refresh();
}

ActivityArchiveView::~ActivityArchiveView() {
  cancelReload();
  model_.removeObserver(observer_);
}

void ActivityArchiveView::buildServer() {
  FormSection& section = *form_->addSection(text("归档服务器"));
  endpoint_ = named(new QLineEdit, "archive-endpoint");
  // The placeholder is the field's label, as the field takes the row's width.
  endpoint_->setPlaceholderText(text("HTTPS 归档服务器地址"));
  endpoint_->setAccessibleName(text("HTTPS 归档服务器地址"));
  section.addRow(endpoint_);
  connect(endpoint_, &QLineEdit::textEdited, this,
          [this](const QString& typed) { model_.setServer(typed.toStdString()); });
  connect_ = button("连接并查看组设置", "archive-connect");
  section.addRow(connect_);
  connect(connect_, &QPushButton::clicked, this, [this] { model_.connect(); });
  section.addFooter(
      text("完整原文以明文存放在你选择的服务器。服务器管理员能够读取；与加密词库和共享文本同步分开控制。"));
}

void ActivityArchiveView::buildGroup() {
  groupSection_ = form_->addSection(text("设备组"));
  groupEnabled_ = checkBox("本组允许归档", "archive-group-enabled");
  groupSection_->addRow(groupEnabled_);
  // The toggle shows the server's answer, never the click itself.
  connect(groupEnabled_, &QCheckBox::clicked, this, [this](bool wanted) {
    refresh();
    model_.setGroup(wanted);
  });
  retention_ = stepper("保留 ", " 天", 3650, "archive-retention");
  groupSection_->addRow(retention_);
  connect(retention_, &QSpinBox::valueChanged, this, [this](int days) { model_.setRetentionDays(days); });
  groupSize_ = stepper("组容量 ", " MB", 4096, "archive-group-size");
  groupSection_->addRow(groupSize_);
  connect(groupSize_, &QSpinBox::valueChanged, this, [this](int megabytes) { model_.setGroupMegabytes(megabytes); });
  savePolicy_ = button("保存组策略", "archive-save-policy");
  groupSection_->addRow(savePolicy_);
  connect(savePolicy_, &QPushButton::clicked, this, [this] { model_.setGroup(model_.serverEnabled()); });
}

void ActivityArchiveView::buildDevice() {
  deviceSection_ = form_->addSection(text("本设备"));
  enabled_ = checkBox("记录本设备", "archive-enabled");
  deviceSection_->addRow(enabled_);
  connect(enabled_, &QCheckBox::clicked, this, [this](bool wanted) {
    // The toggle keeps showing the stored state until enabling has succeeded.
    refresh();
    if (wanted) {
      confirmEnable();
    } else {
      model_.setEnabled(false);
    }
  });
  sourceInput_ = checkBox("输入法输出与明确粘贴", "archive-source-input");
  sourceClipboard_ = checkBox("实际可读的剪贴板文字", "archive-source-clipboard");
  sourceDiagnostic_ = checkBox("输入过程与未选中拼音", "archive-source-diagnostic");
  for (QCheckBox* source : {sourceInput_, sourceClipboard_, sourceDiagnostic_}) deviceSection_->addRow(source);
  connect(sourceInput_, &QCheckBox::toggled, this, [this](bool on) { model_.setInputEnabled(on); });
  connect(sourceClipboard_, &QCheckBox::toggled, this, [this](bool on) { model_.setClipboardEnabled(on); });
  connect(sourceDiagnostic_, &QCheckBox::toggled, this, [this](bool on) { model_.setDiagnosticEnabled(on); });
  deviceSection_->addNote(text("仅记录本输入法处理的按键和候选过程；包含未发送内容。密码与未知安全字段不记录。"));
  readers_ = named(new QComboBox, "archive-readers");
  readers_->addItem(text("仅此设备"));
  readers_->addItem(text("允许当前本组设备"));
  deviceSection_->addLabelledRow(text("档案读取范围"), readers_);
  connect(readers_, &QComboBox::currentIndexChanged, this,
          [this](int index) { model_.setAllowGroupReaders(index == 1); });
  apply_ = button("应用本设备设置", "archive-apply");
  deviceSection_->addRow(apply_);
  connect(apply_, &QPushButton::clicked, this, [this] { model_.applyDeviceSettings(); });
  paused_ = checkBox("暂停记录", "archive-paused");
  deviceSection_->addRow(paused_);
  connect(paused_, &QCheckBox::clicked, this, [this](bool wanted) { model_.pause(wanted); });
  deviceFooter_ = deviceSection_->addFooter(
      text("每台设备单独开启。复制记录不代表已粘贴，上屏不代表已发送。输入记录不采集密码与未知安全字段；剪贴板记录系统"
           "实际允许读取的文字。iOS 仅在 App 活跃或键盘实际可用且允许完全访问时工作。"));
}

void ActivityArchiveView::buildLocal() {
  localSection_ = form_->addSection(text("本机状态"));
  const auto row = [this](const char* label, const char* name) {
    auto* value = named(new QLabel, name);
    localSection_->addLabelledRow(text(label), value);
    return value;
  };
  pending_ = row("待上传", "archive-pending");
  held_ = row("隔离保留", "archive-held");
  acknowledged_ = row("已收到归档回执", "archive-acknowledged");
  payload_ = row("正文与事件", "archive-payload");
  uploadNow_ = button("立即上传", "archive-upload-now");
  localSection_->addRow(uploadNow_);
  connect(uploadNow_, &QPushButton::clicked, this, [this] { model_.backgroundPass(stillWanted, false, {}); });
  retryRejected_ = button("重试上传被拒绝的记录", "archive-retry-rejected");
  localSection_->addRow(retryRejected_);
  connect(retryRejected_, &QPushButton::clicked, this, [this] { model_.backgroundPass(stillWanted, true, {}); });
  retryNote_ =
      named(localSection_->addNote(text("只重试当前授权下明确被服务器拒绝的记录；暂停或关闭前的隔离记录保持不动。")),
            "archive-retry-note");
  localSection_->addNote(text(
      "关闭或暂停后，原待发记录不会在重新开启时自动上传。离组清除本机归档；服务器已有档案另按保留与删除策略处理。"));
}

void ActivityArchiveView::confirmEnable() {
  confirmingEnable_ = true;
  confirmation_ = named(new QMessageBox(this), "archive-confirmation");
  confirmation_->setAttribute(Qt::WA_DeleteOnClose);
  confirmation_->setWindowTitle(text("开启本设备明文归档？"));
  confirmation_->setText(text("开启本设备明文归档？"));
  confirmation_->setInformativeText(text("之后所选来源的完整文字将排队上传到 ") + text(model_.server()) +
                                    text("。服务器管理员能够读取原文，其他组成员不会自动开启。"));
  QPushButton* action = confirmation_->addButton(text("开启所选来源"), QMessageBox::AcceptRole);
  action->setObjectName("archive-confirm-action");
  confirmation_->addButton(text("取消"), QMessageBox::RejectRole)->setObjectName("archive-confirm-cancel");
  connect(action, &QPushButton::clicked, this, [this] { model_.setEnabled(true); });
  connect(confirmation_, &QMessageBox::finished, this, [this] {
    confirmingEnable_ = false;
    confirmation_ = nullptr;
  });
  confirmation_->open();
}

void ActivityArchiveView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  cancelReload();
  reloadCancellation_ = std::make_shared<http::CancellationToken>();
  model_.reload({}, reloadCancellation_);
}

void ActivityArchiveView::hideEvent(QHideEvent* event) {
  cancelReload();
  QWidget::hideEvent(event);
}

void ActivityArchiveView::cancelReload() {
  if (reloadCancellation_) reloadCancellation_->cancel();
  reloadCancellation_.reset();
}

void ActivityArchiveView::refresh() {
  const bool busy = model_.busy();
  const ActivityConfiguration& configuration = model_.configuration();
  const QSignalBlocker blockers[] = {QSignalBlocker(endpoint_),        QSignalBlocker(groupEnabled_),
                                     QSignalBlocker(retention_),       QSignalBlocker(groupSize_),
                                     QSignalBlocker(enabled_),         QSignalBlocker(sourceInput_),
                                     QSignalBlocker(sourceClipboard_), QSignalBlocker(sourceDiagnostic_),
                                     QSignalBlocker(readers_),         QSignalBlocker(paused_)};

  if (endpoint_->text().toStdString() != model_.server()) endpoint_->setText(text(model_.server()));
  connect_->setEnabled(!busy && !model_.server().empty());

  const bool connected = model_.connected();
  groupSection_->setVisible(connected);
  deviceSection_->setVisible(connected);
  const bool manages = !busy && model_.canManageGroup();
  groupEnabled_->setChecked(model_.serverEnabled());
  retention_->setValue(clamped(model_.retentionDays(), 1, 3650));
  groupSize_->setValue(clamped(model_.groupMegabytes(), 1, 4096));
  for (QWidget* control : {static_cast<QWidget*>(groupEnabled_), static_cast<QWidget*>(retention_),
                           static_cast<QWidget*>(groupSize_), static_cast<QWidget*>(savePolicy_)}) {
    control->setEnabled(manages);
  }

  enabled_->setChecked(configuration.enabled);
  enabled_->setEnabled(!busy);
  sourceInput_->setChecked(model_.inputEnabled());
  sourceClipboard_->setChecked(model_.clipboardEnabled());
  sourceDiagnostic_->setChecked(model_.diagnosticEnabled());
  readers_->setCurrentIndex(model_.allowGroupReaders() ? 1 : 0);
  apply_->setEnabled(!busy);
  paused_->setVisible(configuration.enabled);
  paused_->setChecked(configuration.paused);
  paused_->setEnabled(!busy);

  const auto& status = model_.queueStatus();
  localSection_->setVisible(connected && status.has_value());
  if (status) {
    pending_->setText(QString::number(status->pending));
    held_->setText(QString::number(status->held));
    acknowledged_->setText(QString::number(status->acknowledged));
    payload_->setText(text(archiveByteCount(status->payloadBytes)));
  }
  const bool uploads = !busy && configuration.collecting();
  uploadNow_->setEnabled(uploads);
  const bool anyHeld = status && status->held >= 1;
  retryRejected_->setVisible(anyHeld);
  retryRejected_->setEnabled(uploads);
  retryNote_->setVisible(anyHeld);

  messageSection_->setVisible(!model_.message().empty());
  message_->setText(text(model_.message()));
  progress_->setVisible(busy);
}

}  // namespace quillix
