#include "app/settings/devices/device_invitation_view.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPixmap>
#include <QProgressBar>
#include <QVBoxLayout>

#include "app/settings/devices/device_sync_view_identifiers.h"
#include "app/settings/devices/invitation_countdown.h"
#include "app/settings/devices/page_texts.h"
#include "app/settings/devices/quick_pair_image.h"
#include "platform/qr/qr_code.h"

namespace quillix {
namespace {

// The link's code drawn one pixel a module, then scaled without smoothing so
// that the modules stay sharp; none when the link does not fit a code.
QPixmap qrPixmap(const Url& link) {
  const std::optional<qr::ModuleMatrix> matrix = qr::encode(viewOf(link.text()));
  if (!matrix) return {};
  return QPixmap::fromImage(qrModuleImage(*matrix))
      .scaled(DeviceInvitationView::kCodeSide, DeviceInvitationView::kCodeSide, Qt::KeepAspectRatio,
              Qt::FastTransformation);
}

}  // namespace

DeviceInvitationView::DeviceInvitationView(DeviceSyncModel& model, const Clock& clock, QWidget* parent)
    : QDialog(parent), model_(model), clock_(clock) {
  setObjectName(device_sync_ids::invitation);
  setWindowTitle(QString::fromUtf8("接入新设备"));
  setWindowModality(Qt::WindowModal);
  setMinimumSize(360, 440);
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(18);
  layout->setContentsMargins(24, 24, 24, 24);
  layout->addWidget(page_texts::headline(QString::fromUtf8("接入新设备"), this), 0, Qt::AlignHCenter);

  generating_ = new QWidget(this);
  generating_->setObjectName(device_sync_ids::invitationProgress);
  auto* generating = new QVBoxLayout(generating_);
  auto* spinner = new QProgressBar(generating_);
  spinner->setRange(0, 0);  // indeterminate
  spinner->setTextVisible(false);
  generating->addWidget(spinner);
  generating->addWidget(new QLabel(QString::fromUtf8("生成接入码…"), generating_), 0, Qt::AlignHCenter);
  layout->addWidget(generating_);

  none_ = page_texts::secondary(QString::fromUtf8("尚无可用接入码"), this);
  none_->setObjectName(device_sync_ids::invitationNone);
  layout->addWidget(none_, 0, Qt::AlignHCenter);
  expired_ = page_texts::secondary(QString::fromUtf8("接入码已失效"), this);
  expired_->setObjectName(device_sync_ids::invitationExpired);
  layout->addWidget(expired_, 0, Qt::AlignHCenter);

  live_ = new QWidget(this);
  auto* live = new QVBoxLayout(live_);
  live->setContentsMargins(0, 0, 0, 0);
  live->setSpacing(12);
  qr_ = new QLabel(live_);
  qr_->setObjectName(device_sync_ids::qrImage);
  qr_->setAccessibleName(QString::fromUtf8("接入二维码"));
  qr_->setFixedSize(kFrameSide, kFrameSide);
  qr_->setAlignment(Qt::AlignCenter);
  // The white frame is the code's quiet zone, whatever the theme.
  qr_->setStyleSheet("background: white;");
  live->addWidget(qr_, 0, Qt::AlignHCenter);
  code_ = page_texts::plain({}, live_);
  code_->setObjectName(device_sync_ids::quickPairCode);
  // Qt 6.4 has no tabular figures: a monospaced family keeps the digits even.
  QFont codeFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  codeFont.setPointSizeF(font().pointSizeF() * 2.2);
  codeFont.setBold(true);
  code_->setFont(codeFont);
  code_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  live->addWidget(code_, 0, Qt::AlignHCenter);
  countdown_ = page_texts::caption({}, live_);
  countdown_->setObjectName(device_sync_ids::countdown);
  live->addWidget(countdown_, 0, Qt::AlignHCenter);
  layout->addWidget(live_);

  hint_ = page_texts::secondary(QString::fromUtf8("在新设备的 App 内扫码，或输入六位接入码"), this);
  hint_->setObjectName(device_sync_ids::invitationHint);
  // One short line: wrapped, it would be squeezed below its height.
  hint_->setWordWrap(false);
  layout->addWidget(hint_, 0, Qt::AlignHCenter);
  layout->addStretch(1);

  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  regenerate_ = new QPushButton(QString::fromUtf8("重新生成"), this);
  regenerate_->setObjectName(device_sync_ids::regenerate);
  regenerate_->setAutoDefault(false);
  connect(regenerate_, &QPushButton::clicked, this,
          [this] { model_.run(DeviceSyncActionKind::invitation, [](DeviceSyncOperations& session) { session.makeQuickInvitation(); }); });
  withdraw_ = new QPushButton(QString::fromUtf8("取消邀请"), this);
  withdraw_->setObjectName(device_sync_ids::withdraw);
  withdraw_->setAutoDefault(false);
  // Disabled while another action runs, so that a withdrawal is run or visibly
  // not on offer; a sheet that closed over a dropped withdrawal would leave
  // the ticket open while the user believes it gone.
  connect(withdraw_, &QPushButton::clicked, this, [this] {
    if (model_.busy()) return;
    model_.run(DeviceSyncActionKind::invitation, [](DeviceSyncOperations& session) { session.closeQuickInvitation(); });
    accept();
  });
  auto* done = new QPushButton(QString::fromUtf8("完成"), this);
  done->setObjectName(device_sync_ids::done);
  done->setAutoDefault(false);
  connect(done, &QPushButton::clicked, this, &QDialog::accept);
  buttons->addWidget(regenerate_);
  buttons->addWidget(withdraw_);
  buttons->addWidget(done);
  buttons->addStretch(1);
  layout->addLayout(buttons);

  status_ = page_texts::caption({}, this);
  status_->setObjectName(device_sync_ids::invitationStatus);
  status_->setAlignment(Qt::AlignHCenter);
  layout->addWidget(status_);

  tick_.setInterval(kTickMilliseconds);
  connect(&tick_, &QTimer::timeout, this, &DeviceInvitationView::render);
  tick_.start();
  // Escape and the window's close button end the sheet as "完成" does: QDialog's own reject.
  connect(this, &QDialog::finished, &tick_, &QTimer::stop);
  observer_ = model_.observe([this] { render(); });
  render();
}

DeviceInvitationView::~DeviceInvitationView() { model_.removeObserver(observer_); }

void DeviceInvitationView::render() {
  const sync::DeviceSyncInfo& info = model_.info();
  const bool busy = model_.busy();
  const std::uint64_t remaining = info.ticket ? remainingLifetime(info.ticket->expiresAt, clock_.wallTime()) : 0;
  generating_->setVisible(!info.ticket && busy);
  none_->setVisible(!info.ticket && !busy);
  expired_->setVisible(info.ticket && remaining == 0);
  live_->setVisible(info.ticket && remaining > 0);
  hint_->setVisible(info.ticket.has_value());
  if (info.ticket && remaining > 0) {
    const QPixmap code = info.quickInvitation ? qrPixmap(*info.quickInvitation) : QPixmap();
    qr_->setPixmap(code);
    qr_->setVisible(!code.isNull());
    code_->setText(QString::fromStdString(info.ticket->code));
    countdown_->setText(QString::fromStdString(countdownText(remaining)));
  }
  regenerate_->setEnabled(!busy && info.canManage);
  withdraw_->setEnabled(!busy);
  status_->setText(QString::fromStdString(model_.status()));
  status_->setVisible(!model_.status().empty());
}

}  // namespace quillix
