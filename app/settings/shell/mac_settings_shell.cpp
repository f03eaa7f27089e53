#include "app/settings/shell/mac_settings_shell.h"

#include <QEvent>
#include <QVBoxLayout>

#include "app/settings/symbol_icons.h"

namespace quillix {

MacSettingsShell::MacSettingsShell(const QString& title, QWidget* sidebar, QWidget* detail, QWidget* parent)
    : QWidget(parent),
      toolbar_(new QToolBar(this)),
      toggle_(new QToolButton(toolbar_)),
      title_(new QLabel(title, toolbar_)),
      splitter_(new QSplitter(Qt::Horizontal, this)),
      sidebarColumn_(new QWidget(splitter_)),
      detailColumn_(new SettingsDetailColumn(splitter_)) {
  setMinimumSize(kMinimumWidth, kMinimumHeight);

  toolbar_->setObjectName("mac-settings-toolbar");
  toolbar_->setMovable(false);
  toolbar_->setFloatable(false);
  // A toolbar of its own colour, not the window's.
  toolbar_->setBackgroundRole(QPalette::Button);
  toolbar_->setAutoFillBackground(true);
  toggle_->setObjectName("mac-settings-sidebar-toggle");
  toggle_->setText(QString::fromUtf8(toggleText));
  toggle_->setIcon(symbolIcon("sidebar.left", palette()));
  toggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  toggle_->setAccessibleName(QString::fromUtf8(toggleAccessibleName));
  connect(toggle_, &QToolButton::clicked, this, [this] { toggleSidebar(); });
  toolbar_->addWidget(toggle_);
  title_->setObjectName("mac-settings-title");
  QFont heading = title_->font();
  heading.setBold(true);
  title_->setFont(heading);
  title_->setContentsMargins(12, 0, 0, 0);
  toolbar_->addWidget(title_);

  auto* sidebarLayout = new QVBoxLayout(sidebarColumn_);
  sidebarLayout->setContentsMargins(0, 0, 0, 0);
  sidebarLayout->addWidget(sidebar);
  sidebarColumn_->setMinimumWidth(kSidebarMinimumWidth);
  sidebarColumn_->setMaximumWidth(kSidebarMaximumWidth);
  detailColumn_->setContent(detail);
  splitter_->setChildrenCollapsible(false);
  splitter_->setStretchFactor(0, 0);
  splitter_->setStretchFactor(1, 1);
  splitter_->setSizes({kSidebarIdealWidth, kMinimumWidth - kSidebarIdealWidth});

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(toolbar_);
  layout->addWidget(splitter_, 1);
}

void MacSettingsShell::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) toggle_->setIcon(symbolIcon("sidebar.left", palette()));
}

void MacSettingsShell::setTitle(const QString& title) { title_->setText(title); }

void MacSettingsShell::setColumnVisibility(ColumnVisibility visibility) {
  columnVisibility_ = visibility;
  sidebarColumn_->setVisible(visibility != ColumnVisibility::detailOnly);
}

void MacSettingsShell::toggleSidebar() {
  setColumnVisibility(columnVisibility_ == ColumnVisibility::detailOnly ? ColumnVisibility::all
                                                                        : ColumnVisibility::detailOnly);
}

}  // namespace quillix
