#include "app/settings/devices/mac_device_sync_view.h"

#include <algorithm>
#include <variant>

#include <QApplication>
#include <QFontDatabase>
#include <QImageReader>
#include <QMimeType>
#include <QVBoxLayout>

#include "app/settings/devices/access_code_filter.h"
#include "app/settings/devices/device_member_sections.h"
#include "app/settings/devices/device_sync_view_identifiers.h"
#include "app/settings/devices/page_texts.h"
#include "app/settings/devices/pairing_wait_section.h"
#include "app/settings/devices/quick_pair_image.h"
#include "app/settings/panes/grouped_form.h"

namespace quillix {
namespace {

namespace ids = device_sync_ids;

template <typename Widget>
Widget* named(Widget* widget, const char* name) {
  widget->setObjectName(name);
  return widget;
}

QPushButton* button(const char* text, const char* name) { return named(new QPushButton(QString::fromUtf8(text)), name); }

// A session call without arguments, as the model's runner takes it.
template <void (DeviceSyncOperations::*call)()>
void sessionCall(DeviceSyncOperations& session) {
  (session.*call)();
}

bool awaitsUpdate(const GroupDeviceStatus& member) { return !member.inactive && member.kind == "unknown"; }

}  // namespace

MacDeviceSyncView::MacDeviceSyncView(DeviceSyncModel& model, const Clock& clock, QWidget* parent)
    : QWidget(parent), model_(model), clock_(clock), form_(new GroupedForm(this)) {
  setObjectName(ids::page);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(form_);

  buildConnect();
  buildGroup();
  buildSync();
  buildVerification();
  members_ = new DeviceMemberSections(model_, clock_);
  form_->addEmbedded(members_);
  waiting_ = new PairingWaitSection(model_);
  form_->addEmbedded(waiting_);
  departed_ = named(
      page_texts::secondary(QString::fromUtf8("此设备已离组，个人词库和共享资料已清除。请重新配对。")), ids::departed);
  form_->addEmbedded(departed_);
  progress_ = named(new QProgressBar(), ids::progress);
  progress_->setRange(0, 0);  // indeterminate
  progress_->setTextVisible(false);
  form_->addEmbedded(progress_);
  status_ = named(page_texts::secondary({}), ids::status);
  form_->addEmbedded(status_);

  observer_ = model_.observe([this] { render(); });
  render();
}

MacDeviceSyncView::~MacDeviceSyncView() { model_.removeObserver(observer_); }

void MacDeviceSyncView::buildConnect() {
  connect_ = named(form_->addSection(QString::fromUtf8("连接我的设备")), ids::connectSection);
  server_ = named(new QLineEdit(), ids::server);
  server_->setPlaceholderText(QString::fromUtf8("HTTPS 服务器地址"));
  connect(server_, &QLineEdit::textChanged, this, [this] { renderConnectButtons(); });
  connect_->addRow(server_);
  create_ = button("建立设备组", ids::create);
  // As typed: the session trims the address and judges it.
  connect(create_, &QPushButton::clicked, this, [this] {
    model_.run(DeviceSyncActionKind::groupCreation, [endpoint = server_->text().toStdString()](DeviceSyncOperations& session) { session.create(endpoint); });
  });
  connect_->addRow(create_);
  accessCode_ = named(new QLineEdit(), ids::accessCode);
  accessCode_->setPlaceholderText(QString::fromUtf8("六位接入码"));
  connect(accessCode_, &QLineEdit::textChanged, this, [this] { filterAccessCode(); });
  connect_->addRow(accessCode_);
  join_ = button("连接设备", ids::join);
  connect(join_, &QPushButton::clicked, this, [this] {
    model_.run(DeviceSyncActionKind::joining, [code = accessCode_->text().toStdString(), endpoint = server_->text().toStdString()](
                   DeviceSyncOperations& session) { session.joinQuick(code, endpoint); });
  });
  connect_->addRow(join_);
  imageButton_ = button("从图片读取接入二维码…", ids::importImage);
  connect(imageButton_, &QPushButton::clicked, this, [this] { chooseImage(); });
  connect_->addRow(imageButton_);
}

void MacDeviceSyncView::buildGroup() {
  group_ = named(form_->addSection(QString::fromUtf8("我的设备")), ids::groupSection);
  count_ = named(new QLabel(), ids::count);
  group_->addLabelledRow(QString::fromUtf8("设备组"), count_);
  invite_ = button("接入新设备", ids::invite);
  connect(invite_, &QPushButton::clicked, this, [this] {
    model_.run(DeviceSyncActionKind::invitation, sessionCall<&DeviceSyncOperations::makeQuickInvitation>);
    // Open whether or not the model took the request: the sheet shows what there is.
    openInvitation();
  });
  group_->addRow(invite_);
  manageHint_ = named(page_texts::secondary({}), ids::manageHint);
  group_->addRow(manageHint_);
  QPushButton* leave = button("退出设备组", ids::leave);
  connect(leave, &QPushButton::clicked, this, [this] { confirmLeaving(); });
  group_->addRow(leave);
}

void MacDeviceSyncView::buildSync() {
  sync_ = named(form_->addSection(QString::fromUtf8("同步")), ids::syncSection);
  learning_ = named(new QCheckBox(QString::fromUtf8("输入习惯与个人词库")), ids::learning);
  connect(learning_, &QCheckBox::clicked, this, [this](bool on) { model_.consent(on, model_.info().clipboard); });
  sync_->addRow(learning_);
  cloudLearning_ = named(new QCheckBox(QString::fromUtf8("按组优化词频")), ids::cloudLearning);
  connect(cloudLearning_, &QCheckBox::clicked, this, [this](bool on) { model_.setCloudLearning(on); });
  sync_->addRow(cloudLearning_);
  sync_->addNote(QString::fromUtf8("已选词条和词频由所设服务器按组整理，服务器管理员可读。"));
  cloudPhase_ = named(sync_->addNote({}), ids::cloudPhase);
  cloudPhase_->setTextFormat(Qt::PlainText);
  clipboard_ = named(new QCheckBox(QString::fromUtf8("剪贴板同步")), ids::clipboard);
  connect(clipboard_, &QCheckBox::clicked, this, [this](bool on) { model_.setClipboardSynchronization(on); });
  sync_->addRow(clipboard_);
  preparing_ = named(sync_->addNote(QString::fromUtf8("正在接收已有记录；准备完成后自动接收新的剪贴板文字。")),
                     ids::preparing);
  syncNow_ = button("立即同步", ids::syncNow);
  // Its counts are not shown.
  connect(syncNow_, &QPushButton::clicked, this,
          [this] { model_.run(DeviceSyncActionKind::synchronization, [](DeviceSyncOperations& session) { session.synchronize(); }); });
  sync_->addRow(syncNow_);
}

void MacDeviceSyncView::buildVerification() {
  verification_ = named(form_->addSection(QString::fromUtf8("核对设备")), ids::verifySection);
  code_ = named(page_texts::plain({}), ids::verificationCode);
  // Digits of equal width, in the title size.
  QFont codeFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  codeFont.setPointSizeF(font().pointSizeF() * 1.6);
  codeFont.setBold(true);
  code_->setFont(codeFont);
  code_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  verification_->addRow(code_);
  compareNote_ = page_texts::secondary(QString::fromUtf8("确认两台设备显示的验证码一致。"));
  verification_->addRow(compareNote_);
  confirmCode_ = button("验证码一致，确认连接", ids::confirmCode);
  // The very code the user compared goes with the confirmation.
  connect(confirmCode_, &QPushButton::clicked, this, [this] {
    model_.run(DeviceSyncActionKind::joining, [code = code_->text().toStdString()](DeviceSyncOperations& session) { session.confirmPair(code); });
  });
  verification_->addRow(confirmCode_);
  retryConfirm_ = button("重试完成连接", ids::retryConfirm);
  // No code was shown, so none is vouched for: the session completes only a pairing confirmed before.
  connect(retryConfirm_, &QPushButton::clicked, this, [this] {
    model_.run(DeviceSyncActionKind::joining, [](DeviceSyncOperations& session) { session.confirmPair(std::nullopt); });
  });
  verification_->addRow(retryConfirm_);
  fetchCode_ = button("获取验证码", ids::fetchCode);
  connect(fetchCode_, &QPushButton::clicked, this,
          [this] { model_.run(DeviceSyncActionKind::joining, sessionCall<&DeviceSyncOperations::fetchJoiningCode>); });
  verification_->addRow(fetchCode_);
  resendJoin_ = button("重发加入请求", ids::resendJoin);
  connect(resendJoin_, &QPushButton::clicked, this,
          [this] { model_.run(DeviceSyncActionKind::joining, sessionCall<&DeviceSyncOperations::retryJoining>); });
  verification_->addRow(resendJoin_);
  otherInvitation_ = button("使用其他邀请", ids::otherInvitation);
  connect(otherInvitation_, &QPushButton::clicked, this,
          [this] { model_.run(DeviceSyncActionKind::joining, sessionCall<&DeviceSyncOperations::cancelJoining>); });
  verification_->addRow(otherInvitation_);
}

void MacDeviceSyncView::render() {
  const sync::DeviceSyncInfo& info = model_.info();
  const bool busy = model_.busy();
  // Disabling a section takes the focus from the field in it; it goes back
  // there once the action has ended.
  QWidget* focused = QApplication::focusWidget();
  if (busy && !keptFocus_ && focused && isAncestorOf(focused)) keptFocus_ = focused;

  // A group no relay has taken yet may still go to another address: the
  // session registers that same group there. Joining another is for a
  // device in none.
  connect_->setVisible((!info.configured && !info.joining) || info.unconfirmed);
  connect_->setEnabled(!busy);
  for (QWidget* joiningRow : {static_cast<QWidget*>(accessCode_), static_cast<QWidget*>(join_),
                              static_cast<QWidget*>(imageButton_)}) {
    joiningRow->setVisible(!info.configured);
  }
  renderConnectButtons();

  group_->setVisible(info.configured);
  group_->setEnabled(!busy);
  count_->setText(QString::number(info.count) + QString::fromUtf8(" 台设备"));
  invite_->setVisible(info.canManage);
  manageHint_->setVisible(!info.canManage);
  if (info.unconfirmed) {
    manageHint_->setText(QString::fromUtf8("服务器尚未建立此设备组；可改正上方的服务器地址，再点“建立设备组”"));
  } else if (std::any_of(info.devices.begin(), info.devices.end(), awaitsUpdate)) {
    manageHint_->setText(QString::fromUtf8("请先在待更新设备上打开墨舟 App，完成设备信息更新"));
  } else if (info.devices.empty()) {
    manageHint_->setText(QString::fromUtf8("正在读取设备信息…"));
  } else {
    manageHint_->setText(QString::fromUtf8("请在组内手机或平板上管理设备"));
  }

  sync_->setVisible(info.configured);
  learning_->setChecked(info.learning);
  learning_->setEnabled(!model_.savingConsent());
  cloudLearning_->setChecked(info.cloudLearning);
  cloudLearning_->setEnabled(!busy && info.learning);
  cloudPhase_->setText(QString::fromStdString(info.cloudPhase));
  cloudPhase_->setVisible(info.cloudLearning);
  clipboard_->setChecked(info.clipboard && info.automaticClipboard);
  clipboard_->setEnabled(!busy && !model_.savingConsent());
  preparing_->setVisible(info.automaticClipboard && model_.automaticClipboardPreparing());
  syncNow_->setEnabled(!busy && !model_.savingConsent() && (info.learning || info.clipboard));

  // A joining device shows its code during a quick join too, beside the wait section.
  verification_->setVisible((info.joining || info.ownerPending) && (!info.quickJoining || info.code.has_value()));
  verification_->setEnabled(!busy);
  code_->setText(info.code ? QString::fromStdString(*info.code) : QString());
  for (QWidget* row : {static_cast<QWidget*>(code_), static_cast<QWidget*>(compareNote_),
                       static_cast<QWidget*>(confirmCode_)}) {
    row->setVisible(info.code.has_value());
  }
  retryConfirm_->setVisible(!info.code && info.ownerPending);
  fetchCode_->setVisible(!info.code && !info.ownerPending);
  resendJoin_->setVisible(!info.code && !info.ownerPending);
  otherInvitation_->setVisible(info.joining);

  members_->setVisible(info.configured);
  waiting_->setVisible(info.quickJoining);
  departed_->setVisible(info.departed.has_value());
  progress_->setVisible(busy);
  status_->setText(QString::fromStdString(model_.status()));
  status_->setVisible(!model_.status().empty());

  if (fillServer_ && !busy) fillServerAfterReload();
  if (!busy && keptFocus_) {
    if (keptFocus_->isVisibleTo(this) && keptFocus_->isEnabled()) keptFocus_->setFocus();
    keptFocus_ = nullptr;
  }
}

void MacDeviceSyncView::renderConnectButtons() {
  create_->setEnabled(!server_->text().isEmpty());
  join_->setEnabled(accessCode_->text().size() == static_cast<qsizetype>(QuickPairTicket::codeLength) &&
                    !server_->text().isEmpty());
}

void MacDeviceSyncView::filterAccessCode() {
  // Setting the filtered text changes it again; that change is already filtered.
  if (filtering_) return;
  const QString filtered = QString::fromStdString(filteredAccessCode(accessCode_->text().toStdString()));
  if (filtered != accessCode_->text()) {
    filtering_ = true;
    accessCode_->setText(filtered);
    filtering_ = false;
  }
  renderConnectButtons();
}

void MacDeviceSyncView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  fillServer_ = true;
  // A reload dropped because an action runs ends with that action: the field
  // then takes the snapshot the action left.
  model_.reload([page = QPointer<MacDeviceSyncView>(this)] {
    if (page && !page->model_.busy()) page->fillServerAfterReload();
  });
}

void MacDeviceSyncView::fillServerAfterReload() {
  fillServer_ = false;
  if (server_->text().isEmpty()) server_->setText(QString::fromStdString(model_.info().endpoint));
}

void MacDeviceSyncView::openInvitation() {
  if (invitation_) return;
  invitation_ = new DeviceInvitationView(model_, clock_, this);
  invitation_->setAttribute(Qt::WA_DeleteOnClose);
  invitation_->open();
}

void MacDeviceSyncView::confirmLeaving() {
  if (leaveConfirmation_) return;
  leaveConfirmation_ = named(new QMessageBox(this), ids::leaveConfirmation);
  leaveConfirmation_->setAttribute(Qt::WA_DeleteOnClose);
  leaveConfirmation_->setWindowModality(Qt::WindowModal);
  leaveConfirmation_->setWindowTitle(QString::fromUtf8("断开此设备的连接？"));
  leaveConfirmation_->setText(QString::fromUtf8("断开此设备的连接？"));
  // A group that never left this device takes only itself away.
  const bool keepsLearning = model_.info().unconfirmed;
  leaveConfirmation_->setInformativeText(QString::fromUtf8(
      keepsLearning ? "服务器尚未建立此设备组。退出只删除本机的设备组和组密钥，个人词库和学习记录保留。"
                    : "退出后清除本机个人词库、学习记录、共享文本和组密钥，恢复初装词库。此操作无法撤销。"));
  QPushButton* leave = leaveConfirmation_->addButton(
      QString::fromUtf8(keepsLearning ? "退出设备组" : "退出并清除本机资料"), QMessageBox::DestructiveRole);
  leaveConfirmation_->addButton(QString::fromUtf8("取消"), QMessageBox::RejectRole);
  connect(leave, &QPushButton::clicked, this,
          [this] { model_.run(DeviceSyncActionKind::leaving, sessionCall<&DeviceSyncOperations::disconnect>); });
  leaveConfirmation_->open();
}

void MacDeviceSyncView::chooseImage() {
  if (imageDialog_) return;
  imageDialog_ = named(new QFileDialog(this), ids::imageDialog);
  imageDialog_->setAttribute(Qt::WA_DeleteOnClose);
  imageDialog_->setOption(QFileDialog::DontUseNativeDialog);
  imageDialog_->setAcceptMode(QFileDialog::AcceptOpen);
  imageDialog_->setFileMode(QFileDialog::ExistingFile);
  // Every format the image plugins read.
  QStringList types;
  for (const QByteArray& type : QImageReader::supportedMimeTypes()) types << QString::fromLatin1(type);
  imageDialog_->setMimeTypeFilters(types);
  // A cancelled dialog selects nothing and says nothing.
  connect(imageDialog_, &QFileDialog::fileSelected, this, [this](const QString& file) { importImage(file); });
  imageDialog_->open();
}

void MacDeviceSyncView::importImage(const QString& file) {
  QuickPairImageRead read = readQuickPairImage(file);
  if (auto* link = std::get_if<Url>(&read)) {
    model_.run(DeviceSyncActionKind::joining, [link = *link](DeviceSyncOperations& session) { session.joinQuick(link); });
    return;
  }
  model_.setStatus(std::get<std::string>(read));
}

}  // namespace quillix
