#include "app/frontend/panel/candidate_cell.h"

#include <algorithm>

#include <QLabel>
#include <QPainter>

#include "app/frontend/panel/candidate_fonts.h"

namespace quillix {
namespace {

constexpr int kMargin = 4;
constexpr int kShortcutWidth = 10;
constexpr int kExpandedTextHeight = 40;
constexpr int kCollapsedTextHeight = 22;

void colour(QLabel& label, const QColor& color) {
  if (label.palette().color(QPalette::WindowText) == color) return;
  QPalette palette = label.palette();
  palette.setColor(QPalette::WindowText, color);
  label.setPalette(palette);
}

const QFont& textFont(bool medium) {
  static const QFont regular = candidateTextFont(false);
  static const QFont heavier = candidateTextFont(true);
  return medium ? heavier : regular;
}

}  // namespace

CandidateCell::CandidateCell(QWidget* parent) : QWidget(parent), shortcut_(new QLabel(this)), text_(new QLabel(this)) {
  setObjectName("candidate-cell");
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  shortcut_->setObjectName("candidate-shortcut");
  shortcut_->setFont(candidateShortcutFont());
  shortcut_->hide();
  text_->setObjectName("candidate-text");
  text_->setFont(textFont(false));
  text_->setTextFormat(Qt::PlainText);
  text_->hide();
}

void CandidateCell::place(const QRect& frame, const Content& content) {
  const bool changed = !(content == content_);
  if (changed) adopt(content);
  const bool resized = frame.size() != size();
  // A new size lays the labels out in its resize event, at once while the
  // cell is shown and else when it is, so the labels are laid out once.
  setGeometry(frame);
  if (!changed) return;
  if (!resized) layOutLabels();
  update();
}

void CandidateCell::adopt(const Content& content) {
  content_ = content;
  shortcut_->setText(content.shortcut);
  shortcut_->setVisible(!content.empty && content.showsShortcut);
  text_->setVisible(!content.empty);
  text_->setFont(textFont(content.selected));
  text_->setWordWrap(content.expanded);
  colour(*shortcut_, content.selected ? content.textColor : content.shortcutColor);
  colour(*text_, content.textColor);
  setToolTip(content.text);
  setAccessibleName(content.accessibleLabel);
  setAccessibleDescription(content.help);
}

void CandidateCell::paintEvent(QPaintEvent*) {
  if (content_.empty || !content_.selected) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(content_.border, 1));
  painter.setBrush(content_.fill);
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);
}

void CandidateCell::resizeEvent(QResizeEvent*) { layOutLabels(); }

void CandidateCell::layOutLabels() {
  if (content_.empty) return;
  const int h = height();
  const int shortcutHeight = shortcut_->sizeHint().height();
  shortcut_->setGeometry(kMargin, (h - shortcutHeight) / 2, kShortcutWidth, shortcutHeight);
  const int left = kMargin + kShortcutWidth + kMargin;
  const int textWidth = std::max(width() - left - kMargin, 1);
  if (content_.expanded) {
    text_->setText(content_.text);
  } else {
    text_->setText(text_->fontMetrics().elidedText(content_.text, Qt::ElideRight, textWidth));
  }
  const int natural = content_.expanded ? text_->heightForWidth(textWidth) : text_->sizeHint().height();
  const int textHeight = std::clamp(natural, 1, content_.expanded ? kExpandedTextHeight : kCollapsedTextHeight);
  text_->setGeometry(left, (h - textHeight) / 2, textWidth, textHeight);
}

}  // namespace quillix
