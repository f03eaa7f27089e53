#include "app/frontend/panel/mac_candidate_panel.h"

#include <algorithm>
#include <cmath>

#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include "app/frontend/layout/candidate_placement.h"
#include "app/frontend/layout/candidate_press.h"
#include "app/frontend/layout/candidate_scrolling.h"
#include "app/frontend/panel/candidate_cell.h"
#include "app/frontend/panel/candidate_colors.h"
#include "app/frontend/panel/candidate_surface.h"
#include "app/frontend/panel/candidate_table.h"
#include "app/frontend/panel/candidate_window.h"
#include "app/frontend/panel/qt_candidate_text_measurer.h"
#include "app/frontend/themes/mac_theme_preferences.h"
#include "platform/dispatch/main_queue.h"
#include "platform/notify/notification_center.h"

namespace quillix {
namespace {

constexpr int kInset = 6;
constexpr int kChevronSize = 24;
constexpr int kChevronRightInset = 28;
constexpr int kChevronTopExpanded = 17;
constexpr int kChevronTopCollapsed = 8;

QIcon chevronIcon(bool up, const QColor& color) {
  QPixmap pixmap(kChevronSize, kChevronSize);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  const double middle = kChevronSize / 2.0;
  const double tip = up ? middle - 2.5 : middle + 2.5;
  const double ends = up ? middle + 2.5 : middle - 2.5;
  QPainterPath path;
  path.moveTo(middle - 5, ends);
  path.lineTo(middle, tip);
  path.lineTo(middle + 5, ends);
  painter.drawPath(path);
  return QIcon(pixmap);
}

QRect qtRect(const ScreenRect& rect) {
  return QRect(static_cast<int>(std::lround(rect.x)), static_cast<int>(std::lround(rect.y)),
               static_cast<int>(std::lround(rect.width)), static_cast<int>(std::lround(rect.height)));
}

}  // namespace

MacCandidatePanel::MacCandidatePanel(Environment environment)
    : environment_(std::move(environment)),
      window_(new CandidateWindow()),
      material_(new CandidateSurface(environment_.displayOptions, window_)),
      scroll_(new QScrollArea(&material_->content())),
      table_(new CandidateTable(nullptr)),
      collapse_(new QToolButton(&material_->content())) {
  if (environment_.measurer == nullptr) environment_.measurer = &QtCandidateTextMeasurer::shared();
  applyTheme();
  material_->refreshColors();

  collapse_->setObjectName("candidate-chevron");
  collapse_->setAutoRaise(true);
  collapse_->setFocusPolicy(Qt::NoFocus);
  collapse_->setFixedSize(kChevronSize, kChevronSize);
  QObject::connect(collapse_, &QToolButton::clicked, collapse_, [this] {
    if (toggle) toggle();
  });

  scroll_->setObjectName("candidate-scroll");
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setFocusPolicy(Qt::NoFocus);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setWidgetResizable(false);
  scroll_->setAutoFillBackground(false);
  scroll_->viewport()->setAutoFillBackground(false);
  scroll_->setWidget(table_);
  // The surface draws the background; the scroll area would fill the grid.
  table_->setAutoFillBackground(false);
  QObject::connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, table_, [this] { scrolled(); });

  table_->setCellFiller([this](std::int64_t row, std::int64_t column) { return cellContent(row, column); });
  table_->setCandidatePress([this](std::int64_t row, std::int64_t column) { return pressAction(row, column); });
  table_->setCandidateMenu([this](std::int64_t row, std::int64_t column) { return menuFor(row, column); });
  material_->setAppearanceDidChange([this] { reloadGrid(); });

  themeObserver_ = notify::NotificationCenter::defaultCenter().addObserver(
      std::string(MacThemePreferences::updated), dispatch::MainQueue::shared(), [this] {
        applyTheme();
        material_->refreshColors();
        reloadGrid();
      });
}

MacCandidatePanel::~MacCandidatePanel() {
  notify::NotificationCenter::defaultCenter().removeObserver(themeObserver_);
  delete window_;
}

CandidateGridShape MacCandidatePanel::shape() const {
  return {static_cast<std::int64_t>(items_.size()), selected_, offset_, opened_, clipboardMode_, layout_};
}

void MacCandidatePanel::show(std::vector<InputCandidate> items, std::int64_t selected, std::int64_t offset,
                             bool expanded, const QRectF& caret, const DesktopCandidateLayout& layout,
                             bool clipboard) {
  if (items.empty()) {
    orderOut();
    return;
  }
  reloading_ = true;
  const bool layoutChanged = layout != layout_;
  const bool measureAgain = !opened_ || layoutChanged || clipboard != clipboardMode_ || !expandedNaturalWidths_;
  const bool resetScroll = !window_->isVisible() || selected != selected_ || expanded != opened_ || layoutChanged;
  const bool wasOpened = opened_;
  const bool wasVisible = window_->isVisible();
  const double remembered = scrollPosition();

  items_ = std::move(items);
  selected_ = selected;
  offset_ = offset;
  layout_ = layout;
  clipboardMode_ = clipboard;
  opened_ = expanded;

  naturalWidths_ = naturalWidths(measureAgain);
  const CandidatePanelSizes sizes = CandidatePanelSizes::of(naturalWidths_, shape());
  referenceHeight_ = sizes.referenceHeight;
  desiredSize_ = sizes.desired;

  const std::optional<ScreenRect> frame = placement(caret);
  if (!frame) {
    hide();
    reloading_ = false;
    return;
  }
  const QRect geometry = qtRect(*frame);
  layOut(geometry.width(), geometry.height());
  fitColumns();

  const CandidateGridShape current = shape();
  if (resetScroll) {
    const std::int64_t row = opened_ ? std::max<std::int64_t>(selected_, 0) / current.columns() : 0;
    setScrollPosition(
        CandidateScrolling::showingRow(row, current.rowPitch(), wasVisible ? remembered : 0, clipHeight_));
  } else if (wasOpened) {
    setScrollPosition(remembered);
  }
  reloadGrid();

  window_->setGeometry(geometry);
  window_->orderFront();

  for (int pass = 0; pass < 2; ++pass) {
    const double overflow = columnOverflow(table_->columnWidths(), clipWidth_);
    if (overflow <= 0.5) break;
    table_->setGeometryRules(narrowedForOverflow(table_->columnWidths(), overflow), current.rowHeight(),
                             current.rowPitch(), current.rowCount());
    reloadGrid();
  }
  reloading_ = false;
}

std::vector<double> MacCandidatePanel::naturalWidths(bool measureAgain) {
  const CandidateGridShape current = shape();
  if (!opened_) {
    expandedNaturalWidths_.reset();
    std::vector<std::string> line;
    const auto first = static_cast<std::size_t>(std::clamp<std::int64_t>(offset_, 0, current.itemCount));
    const std::size_t end = std::min(items_.size(), first + static_cast<std::size_t>(current.columns()));
    // Only the line's texts are measured; the rest keep their places empty.
    std::vector<std::string> texts(end, std::string());
    for (std::size_t i = first; i < end; ++i) texts[i] = items_[i].text;
    return CandidateWidths::collapsedColumns(texts, current, *environment_.measurer);
  }
  if (measureAgain) {
    const std::size_t measured =
        std::min(items_.size(), static_cast<std::size_t>(current.columns() * layout_.expandedRows()));
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < measured; ++i) texts.push_back(items_[i].text);
    expandedNaturalWidths_ = CandidateWidths::expandedColumns(texts, current, *environment_.measurer);
  }
  if (expandedNaturalWidths_ && expandedNaturalWidths_->size() == static_cast<std::size_t>(current.columns())) {
    return *expandedNaturalWidths_;
  }
  return std::vector<double>(static_cast<std::size_t>(current.columns()), CandidateWidths::kDefaultExpanded);
}

std::optional<ScreenRect> MacCandidatePanel::placement(const QRectF& caret) const {
  const ScreenFrames screens = environment_.screens();
  std::vector<ScreenRect> frames;
  for (const ScreenRect& frame : screens.available) frames.push_back(flippedVertically(frame, screens.primaryHeight));
  const ScreenRect ours =
      flippedVertically({caret.x(), caret.y(), caret.width(), caret.height()}, screens.primaryHeight);
  const std::optional<ScreenRect> frame = CandidatePlacement::frame(ours, desiredSize_, referenceHeight_, frames);
  if (!frame) return std::nullopt;
  return flippedVertically(*frame, screens.primaryHeight);
}

void MacCandidatePanel::layOut(int width, int height) {
  material_->setGeometry(0, 0, width, height);
  const int top = opened_ ? kChevronTopExpanded : kChevronTopCollapsed;
  collapse_->setGeometry(width - kChevronRightInset, top, kChevronSize, kChevronSize);
  const QColor color = candidatePalette(*material_).secondaryText;
  const std::pair chevron(opened_, color.rgba());
  if (chevronShown_ != chevron) {
    const char* name = opened_ ? "收起候选词" : "展开候选词";
    collapse_->setAccessibleName(QString::fromUtf8(name));
    collapse_->setToolTip(QString::fromUtf8(name));
    collapse_->setIcon(chevronIcon(opened_, color));
    chevronShown_ = chevron;
  }
  collapse_->setVisible(!clipboardMode_);

  clipWidth_ = std::max(width - static_cast<int>(CandidateWidths::kChrome), 1);
  clipHeight_ = std::max(height - 2 * kInset, 1);
  scroll_->setGeometry(kInset, kInset, static_cast<int>(clipWidth_), static_cast<int>(clipHeight_));
  const CandidateGridShape current = shape();
  gridHeight_ = static_cast<double>(current.rowCount()) * current.rowPitch();
}

void MacCandidatePanel::fitColumns() {
  const CandidateGridShape current = shape();
  table_->setGeometryRules(quillix::fitColumns(naturalWidths_, clipWidth_, current), current.rowHeight(),
                           current.rowPitch(), current.rowCount());
  table_->resize(static_cast<int>(clipWidth_), static_cast<int>(std::ceil(gridHeight_)));
}

double MacCandidatePanel::scrollPosition() const { return scroll_->verticalScrollBar()->value(); }

void MacCandidatePanel::setScrollPosition(double position) {
  // The range is set here, since a hidden window lays its scroll area out
  // only once it is shown.
  QScrollBar* bar = scroll_->verticalScrollBar();
  bar->setRange(0, std::max(static_cast<int>(std::ceil(gridHeight_ - clipHeight_)), 0));
  bar->setPageStep(static_cast<int>(clipHeight_));
  bar->setValue(static_cast<int>(std::lround(position)));
}

void MacCandidatePanel::reloadGrid() {
  cellPalette_ = candidatePalette(*material_);
  table_->reload();
  const CandidateGridShape current = shape();
  table_->reveal(VisibleRows::of(scrollPosition(), clipHeight_, current.rowPitch(), current.rowCount()));
}

void MacCandidatePanel::scrolled() {
  table_->clearPendingPress();
  if (reloading_ || !opened_ || items_.empty()) return;
  const CandidateGridShape current = shape();
  const double top = scrollPosition();
  const VisibleRows visible = VisibleRows::of(top, clipHeight_, current.rowPitch(), current.rowCount());
  table_->reveal(visible);
  if (const std::optional<std::int64_t> next = CandidateScrolling::followedSelection(current, visible)) {
    selected_ = *next;
    reloading_ = true;
    reloadGrid();
    reloading_ = false;
    if (highlight) {
      const InputCandidate item = items_[static_cast<std::size_t>(selected_)];
      highlight(item);
    }
  }
  if (CandidateScrolling::wantsMore(shape(), top + clipHeight_, gridHeight_) && loadMore) loadMore();
}

void MacCandidatePanel::reposition(const QRectF& caret) {
  const std::optional<ScreenRect> frame = placement(caret);
  if (!frame) {
    orderOut();
    return;
  }
  const QRect geometry = qtRect(*frame);
  if (geometry != window_->geometry()) window_->setGeometry(geometry);
}

void MacCandidatePanel::hide() { orderOut(); }

void MacCandidatePanel::orderOut() {
  table_->clearPendingPress();
  expandedNaturalWidths_.reset();
  window_->hide();
}

void MacCandidatePanel::applyTheme() { MacThemePreferences::apply(*window_); }

CandidateCell::Content MacCandidatePanel::cellContent(std::int64_t row, std::int64_t column) const {
  const CandidateGridShape current = shape();
  const std::optional<std::int64_t> index = current.candidate(row, column);
  CandidateCell::Content content;
  if (!index) return content;
  const InputCandidate& item = items_[static_cast<std::size_t>(*index)];
  const MacThemePalette& palette = cellPalette_;
  content.empty = false;
  content.shortcut = QString::number(column + 1);
  content.showsShortcut = current.showsShortcut(row, item.index);
  content.text = QString::fromStdString(item.text);
  content.accessibleLabel = QString::fromStdString(candidateAccessibleLabel(row, column, item.text));
  content.help = QString::fromStdString(candidateHelp(item.index));
  content.selected = *index == selected_;
  content.expanded = opened_;
  content.fill = palette.selectionFill;
  content.border = palette.accent;
  content.textColor = content.selected ? palette.selectionText : palette.primaryText;
  content.shortcutColor = palette.secondaryText;
  return content;
}

std::function<void()> MacCandidatePanel::pressAction(std::int64_t row, std::int64_t column) {
  const std::optional<std::int64_t> index = shape().candidate(row, column);
  if (!index) return {};
  return [this, row, column, pressed = items_[static_cast<std::size_t>(*index)]] {
    if (!window_->isVisible()) return;
    const std::optional<std::int64_t> now = shape().candidate(row, column);
    if (!now || !sameCandidate(items_[static_cast<std::size_t>(*now)], pressed) || !choose) return;
    const InputCandidate item = items_[static_cast<std::size_t>(*now)];
    choose(item);
  };
}

QMenu* MacCandidatePanel::menuFor(std::int64_t row, std::int64_t column) const {
  const std::optional<std::int64_t> index = shape().menuCandidate(row, column);
  if (!index || !managementMenu) return nullptr;
  return managementMenu(items_[static_cast<std::size_t>(*index)]);
}

}  // namespace quillix
