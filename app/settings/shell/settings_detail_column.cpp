#include "app/settings/shell/settings_detail_column.h"

#include <algorithm>

namespace quillix {

SettingsDetailColumn::SettingsDetailColumn(QWidget* parent) : QWidget(parent) {
  setBackgroundRole(QPalette::Window);
  setAutoFillBackground(true);
}

void SettingsDetailColumn::setContent(QWidget* content) {
  if (content_ == content) return;
  delete content_;
  content_ = content;
  if (!content_) return;
  content_->setParent(this);
  place();
  content_->show();
}

void SettingsDetailColumn::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

void SettingsDetailColumn::place() {
  if (!content_) return;
  content_->setGeometry(0, 0, std::min(width(), content_->maximumWidth()),
                        std::min(height(), content_->maximumHeight()));
}

}  // namespace quillix
