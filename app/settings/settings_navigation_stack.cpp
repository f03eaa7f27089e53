#include "app/settings/settings_navigation_stack.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace quillix {

SettingsNavigationStack::SettingsNavigationStack(QWidget* root, QWidget* parent)
    : QWidget(parent),
      bar_(new QWidget(this)),
      back_(new QToolButton(bar_)),
      title_(new QLabel(bar_)),
      pages_(new QStackedWidget(this)) {
  back_->setObjectName("settings-navigation-back");
  back_->setText(QString::fromUtf8(backText));
  back_->setArrowType(Qt::LeftArrow);
  back_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  connect(back_, &QToolButton::clicked, this, [this] { back(); });
  title_->setObjectName("settings-navigation-title");
  auto* barLayout = new QHBoxLayout(bar_);
  barLayout->setContentsMargins(12, 6, 12, 0);
  barLayout->addWidget(back_);
  barLayout->addWidget(title_, 1);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(bar_);
  layout->addWidget(pages_, 1);
  pages_->addWidget(root);
  update();
}

SettingsNavigationStack* SettingsNavigationStack::enclosing(QWidget* widget) {
  for (QWidget* at = widget; at != nullptr; at = at->parentWidget()) {
    if (auto* stack = dynamic_cast<SettingsNavigationStack*>(at)) return stack;
  }
  return nullptr;
}

void SettingsNavigationStack::push(QWidget* page, const QString& title) {
  page->setProperty("navigationTitle", title);
  pages_->addWidget(page);
  pages_->setCurrentWidget(page);
  update();
}

void SettingsNavigationStack::back() {
  if (pages_->count() < 2) return;
  QWidget* page = pages_->currentWidget();
  pages_->setCurrentIndex(pages_->count() - 2);
  pages_->removeWidget(page);
  delete page;
  update();
}

void SettingsNavigationStack::update() {
  const bool pushed = pages_->count() > 1;
  bar_->setVisible(pushed);
  title_->setText(pushed ? pages_->currentWidget()->property("navigationTitle").toString() : QString());
}

}  // namespace quillix
