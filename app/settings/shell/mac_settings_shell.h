#pragma once

#include <QLabel>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>

#include "app/settings/shell/settings_detail_column.h"

namespace quillix {

// The settings window's layout: a sidebar column and a detail column side by
// side, a toolbar whose one button shows or hides the sidebar, and the title
// of what the detail shows. It knows nothing of pages.
class MacSettingsShell final : public QWidget {
 public:
  // The split view's own values; every one but `detailOnly` shows the sidebar.
  enum class ColumnVisibility { automatic, all, doubleColumn, detailOnly };

  static constexpr int kSidebarMinimumWidth = 155;
  static constexpr int kSidebarIdealWidth = 165;
  static constexpr int kSidebarMaximumWidth = 190;
  static constexpr int kMinimumWidth = 650;
  static constexpr int kMinimumHeight = 460;

  static constexpr const char* toggleText = "侧栏";
  static constexpr const char* toggleAccessibleName = "显示或隐藏侧栏";

  // Takes the sidebar and the detail content; both columns start shown.
  MacSettingsShell(const QString& title, QWidget* sidebar, QWidget* detail, QWidget* parent = nullptr);

  void setTitle(const QString& title);
  QString title() const { return title_->text(); }
  // Replaces the detail content; the one before it is deleted.
  void setDetail(QWidget* detail) { detailColumn_->setContent(detail); }
  QWidget* detail() const { return detailColumn_->content(); }

  ColumnVisibility columnVisibility() const { return columnVisibility_; }
  void setColumnVisibility(ColumnVisibility visibility);
  // The toolbar button: `detailOnly` becomes `all`, anything else `detailOnly`.
  void toggleSidebar();

  QSplitter& splitter() const { return *splitter_; }
  QWidget& sidebarColumn() const { return *sidebarColumn_; }
  SettingsDetailColumn& detailColumn() const { return *detailColumn_; }
  QToolBar& toolbar() const { return *toolbar_; }
  QToolButton& toggleButton() const { return *toggle_; }

 protected:
  // The toolbar's icon follows the light or dark palette.
  void changeEvent(QEvent* event) override;

 private:
  QToolBar* toolbar_;
  QToolButton* toggle_;
  QLabel* title_;
  QSplitter* splitter_;
  QWidget* sidebarColumn_;
  SettingsDetailColumn* detailColumn_;
  ColumnVisibility columnVisibility_ = ColumnVisibility::all;
};

}  // namespace quillix
