#include "app/textwindow/qt_pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace quillix {

QtPasteboard::QtPasteboard(bool writesNeedFocus) : writesNeedFocus_(writesNeedFocus) {
  QObject::connect(QGuiApplication::clipboard(), &QClipboard::changed, this, [this](QClipboard::Mode mode) {
    if (mode != QClipboard::Clipboard) return;
    if (ownChanges_ > 0) {
      --ownChanges_;  // counted when it was written
      return;
    }
    ++changeCount_;
  });
}

std::vector<std::string> QtPasteboard::types() const {
  std::vector<std::string> present;
  const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
  if (data == nullptr) return present;
  for (const QString& format : data->formats()) present.push_back(format.toStdString());
  return present;
}

std::optional<std::string> QtPasteboard::plainText() const {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
  if (data == nullptr || !data->hasFormat(pasteboard::plainTextType)) return std::nullopt;
  return data->text().toStdString();
}

bool QtPasteboard::writesNeedFocusOnThisPlatform() {
  return QGuiApplication::platformName().startsWith("wayland");
}

bool QtPasteboard::clearAndSet(const std::string& text) {
  // Without focus the compositor drops the selection, yet Qt would keep the
  // text as its own and answer it to our reads, hiding later copies.
  if (writesNeedFocus_ && QGuiApplication::focusWindow() == nullptr) return false;
  ++changeCount_;
  const int expected = ++ownChanges_;
  QGuiApplication::clipboard()->setText(QString::fromStdString(text), QClipboard::Clipboard);
  if (plainText() == text) return true;
  // A refused write (a Wayland session without a seat, say) changes nothing
  // and sends no notice; waiting for one would swallow the next real change.
  if (ownChanges_ == expected) {
    --ownChanges_;
    --changeCount_;
  }
  return false;
}

bool QtPasteboard::concealed() const {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
  if (data == nullptr) return false;
  return pasteboard::marksConcealed(types(), [&](const std::string& type) {
    return data->data(QString::fromStdString(type)).toStdString();
  });
}

}  // namespace quillix
