#include "app/frontend/menu/mac_phrase_notice.h"

#include <QHBoxLayout>

#include "app/frontend/themes/mac_theme_preferences.h"

namespace quillix {

MacPhraseNotice& MacPhraseNotice::shared() {
  static auto* notice = new MacPhraseNotice();
  return *notice;
}

MacPhraseNotice::MacPhraseNotice() : window_(std::make_unique<QWidget>()) {
  auto& window = *window_;
  window.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                        Qt::WindowDoesNotAcceptFocus);
  window.setAttribute(Qt::WA_ShowWithoutActivating);
  window.setFocusPolicy(Qt::NoFocus);
  MacThemePreferences::apply(window);

  label_ = new QLabel(&window);
  QFont labelFont = label_->font();
  labelFont.setPointSizeF(13);
  label_->setFont(labelFont);
  label_->setTextFormat(Qt::PlainText);

  undo_ = new QPushButton(QString::fromUtf8(undoTitle), &window);
  QFont buttonFont = undo_->font();
  buttonFont.setPointSizeF(13);
  buttonFont.setWeight(QFont::Medium);
  undo_->setFont(buttonFont);
  undo_->setFlat(true);
  undo_->setFocusPolicy(Qt::NoFocus);
  undo_->setAccessibleName(QString::fromUtf8(undoAccessibleName));
  QObject::connect(undo_, &QPushButton::clicked, [this] { undoPressed(); });

  auto* layout = new QHBoxLayout(&window);
  layout->setSpacing(10);
  layout->setContentsMargins(12, 6, 8, 6);
  layout->addWidget(label_);
  layout->addWidget(undo_);
}

void MacPhraseNotice::dismiss() {
  phrase.reset();
  onUndo = nullptr;
  window_->hide();
}

void MacPhraseNotice::undoPressed() {
  if (onUndo && onUndo()) return dismiss();
  label_->setText(QString::fromUtf8(undoFailedText));
}

void MacPhraseNotice::rejectByDelete() {
  auto undo = std::move(onUndo);
  dismiss();
  if (undo) undo();
}

}  // namespace quillix
