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
  QPalette palette = label.palette();
  palette.setColor(QPalette::WindowText, color);
  label.setPalette(palette);
}

}  // namespace

CandidateCell::CandidateCell(const Content& content, QWidget* parent)
    : QWidget(parent), content_(content), shortcut_(new QLabel(content.shortcut, this)), text_(new QLabel(this)) {
  setObjectName("candidate-cell");
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  shortcut_->setObjectName("candidate-shortcut");
  shortcut_->setFont(candidateShortcutFont());
  shortcut_->setVisible(content.showsShortcut);
  text_->setObjectName("candidate-text");
  text_->setFont(candidateTextFont(content.selected));
  text_->setWordWrap(content.expanded);
  text_->setTextFormat(Qt::PlainText);
  text_->setText(content.text);
  colour(*shortcut_, content.selected ? content.textColor : content.shortcutColor);
  colour(*text_, content.textColor);
}

void CandidateCell::paintEvent(QPaintEvent*) {
  if (!content_.selected) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(content_.border, 1));
  painter.setBrush(content_.fill);
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);
}

void CandidateCell::resizeEvent(QResizeEvent*) {
  const int h = height();
  const int shortcutHeight = shortcut_->sizeHint().height();
  shortcut_->setGeometry(kMargin, (h - shortcutHeight) / 2, kShortcutWidth, shortcutHeight);
  const int left = kMargin + kShortcutWidth + kMargin;
  const int textWidth = std::max(width() - left - kMargin, 1);
  const int limit = content_.expanded ? kExpandedTextHeight : kCollapsedTextHeight;
  if (content_.expanded) {
    text_->setText(content_.text);
  } else {
    text_->setText(text_->fontMetrics().elidedText(content_.text, Qt::ElideRight, textWidth));
  }
  const int textHeight = std::min(content_.expanded ? text_->heightForWidth(textWidth) : text_->sizeHint().height(), limit);
  text_->setGeometry(left, (h - textHeight) / 2, textWidth, std::max(textHeight, 1));
}

}  // namespace quillix
