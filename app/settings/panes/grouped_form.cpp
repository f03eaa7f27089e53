#include "app/settings/panes/grouped_form.h"

#include <QAbstractButton>
#include <QHBoxLayout>

namespace quillix {

FormSection::FormSection(const QString& header, QWidget* parent)
    : QWidget(parent), header_(header), card_(new QFrame(this)), rows_(new QVBoxLayout(card_)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  if (!header_.isEmpty()) {
    auto* title = new QLabel(header_, this);
    title->setObjectName("form-section-header");
    QFont font = title->font();
    font.setBold(true);
    title->setFont(font);
    layout->addWidget(title);
  }
  card_->setFrameShape(QFrame::StyledPanel);
  card_->setBackgroundRole(QPalette::Base);
  card_->setAutoFillBackground(true);
  rows_->setContentsMargins(12, 8, 12, 8);
  rows_->setSpacing(8);
  layout->addWidget(card_);
}

void FormSection::addRow(QWidget* row) { rows_->addWidget(row); }

QWidget* FormSection::addLabelledRow(const QString& label, QWidget* value) {
  auto* row = new QWidget(card_);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new QLabel(label, row), 1);
  value->setParent(row);
  layout->addWidget(value);
  rows_->addWidget(row);
  return row;
}

QLabel* FormSection::addText(const QString& text) {
  auto* label = new QLabel(text, card_);
  label->setWordWrap(true);
  rows_->addWidget(label);
  return label;
}

namespace {

QLabel* styledAsNote(QLabel* label) {
  QFont font = label->font();
  font.setPointSizeF(font.pointSizeF() * 0.85);
  label->setFont(font);
  label->setForegroundRole(QPalette::PlaceholderText);
  return label;
}

}  // namespace

QLabel* FormSection::addNote(const QString& text, QWidget* after) {
  QLabel* note = styledAsNote(addText(text));
  if (after != nullptr) rows_->insertWidget(rows_->indexOf(after) + 1, note);
  return note;
}

QLabel* FormSection::addFooter(const QString& text) {
  auto* label = new QLabel(text, this);
  label->setWordWrap(true);
  label->setObjectName("form-section-footer");
  layout()->addWidget(label);
  return styledAsNote(label);
}

QStringList FormSection::rowTexts() const {
  QStringList texts;
  for (QWidget* widget : card_->findChildren<QWidget*>()) {
    if (const auto* label = qobject_cast<QLabel*>(widget)) texts << label->text();
    if (const auto* button = qobject_cast<QAbstractButton*>(widget)) texts << button->text();
  }
  return texts;
}

GroupedForm::GroupedForm(QWidget* parent) : QScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setAutoFillBackground(false);
  auto* content = new QWidget(this);
  content->setAutoFillBackground(false);
  column_ = new QVBoxLayout(content);
  column_->setContentsMargins(20, 16, 20, 16);
  column_->setSpacing(18);
  column_->addStretch(1);
  setWidget(content);
}

FormSection* GroupedForm::addSection(const QString& header) {
  auto* section = new FormSection(header, widget());
  column_->insertWidget(column_->count() - 1, section);
  sections_.push_back(section);
  return section;
}

void GroupedForm::addEmbedded(QWidget* widget) {
  widget->setParent(this->widget());
  column_->insertWidget(column_->count() - 1, widget);
}

}  // namespace quillix
