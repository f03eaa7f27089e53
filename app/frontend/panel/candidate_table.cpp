#include "app/frontend/panel/candidate_table.h"

#include <cmath>

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QToolTip>
#include <QWheelEvent>

#include "app/frontend/layout/candidate_grid_shape.h"

namespace quillix {
namespace {

constexpr double kHalfSpacingX = CandidateGridShape::kCellSpacingX / 2;
constexpr double kHalfSpacingY = CandidateGridShape::kCellSpacingY / 2;

bool isClick(const QMouseEvent& event) {
  return event.button() == Qt::LeftButton && !(event.modifiers() & Qt::ControlModifier);
}

}  // namespace

CandidateTable::CandidateTable(QWidget* parent) : QWidget(parent) {
  setObjectName("candidate-grid");
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_TranslucentBackground);
}

void CandidateTable::setGeometryRules(std::vector<double> columnWidths, double rowHeight, double rowPitch,
                                      std::int64_t rowCount) {
  widths_ = std::move(columnWidths);
  rowHeight_ = rowHeight;
  rowPitch_ = rowPitch;
  rowCount_ = rowCount;
}

double CandidateTable::contentRight() const {
  double right = 0;
  for (double width : widths_) right += width + CandidateGridShape::kCellSpacingX;
  return right;
}

void CandidateTable::reveal(const VisibleRows& rows) {
  if (!filler_) return;
  const std::int64_t end = rows.first + rows.count;
  for (auto it = rows_.begin(); it != rows_.end();) {
    const bool inView = it->first >= rows.first && it->first < end;
    if (inView || it->second.generation == generation_) {
      ++it;
      continue;
    }
    for (CandidateCell* cell : it->second.cells) delete cell;
    it = rows_.erase(it);
  }
  for (std::int64_t index = rows.first; index < end; ++index) {
    Row& row = rows_[index];
    if (row.generation != generation_) fill(index, row);
  }
}

void CandidateTable::fill(std::int64_t index, Row& row) {
  const std::size_t columns = widths_.size();
  while (row.cells.size() > columns) {
    delete row.cells.back();
    row.cells.pop_back();
  }
  while (row.cells.size() < columns) row.cells.push_back(new CandidateCell(this));
  for (std::size_t column = 0; column < columns; ++column) {
    CandidateCell* cell = row.cells[column];
    cell->place(cellRect(index, static_cast<std::int64_t>(column)), filler_(index, static_cast<std::int64_t>(column)));
    cell->show();
  }
  row.generation = generation_;
}

QRect CandidateTable::cellRect(std::int64_t row, std::int64_t column) const {
  double x = kHalfSpacingX;
  for (std::int64_t i = 0; i < column; ++i) x += widths_[static_cast<std::size_t>(i)] + CandidateGridShape::kCellSpacingX;
  const double y = static_cast<double>(row) * rowPitch_ + kHalfSpacingY;
  return QRectF(x, y, widths_[static_cast<std::size_t>(column)], rowHeight_).toRect();
}

CandidateTable::Cell CandidateTable::cellAt(const QPointF& point) const {
  Cell cell;
  if (point.y() >= 0 && rowPitch_ > 0) {
    const auto row = static_cast<std::int64_t>(std::floor(point.y() / rowPitch_));
    if (row < rowCount_) cell.row = row;
  }
  double left = 0;
  for (std::size_t i = 0; i < widths_.size(); ++i) {
    const double right = left + widths_[i] + CandidateGridShape::kCellSpacingX;
    if (point.x() >= left && point.x() < right) {
      cell.column = static_cast<std::int64_t>(i);
      break;
    }
    left = right;
  }
  return cell;
}

void CandidateTable::mousePressEvent(QMouseEvent* event) {
  pendingPress_.reset();
  if (!isClick(*event)) {
    // A Control-click asks for the context menu, as a secondary click does.
    if (event->button() == Qt::LeftButton) openMenu(event->position().toPoint(), event->globalPosition().toPoint());
    return;
  }
  const Cell cell = cellAt(event->position());
  if (cell.row < 0 || cell.column < 0 || !candidatePress_) return;
  std::function<void()> commit = candidatePress_(cell.row, cell.column);
  if (!commit) return;
  pendingPress_ = CandidatePress{event->position().x(), event->position().y(), cell.row, cell.column, std::move(commit)};
}

void CandidateTable::mouseMoveEvent(QMouseEvent* event) {
  if (pendingPress_ && !pendingPress_->near(event->position().x(), event->position().y())) pendingPress_.reset();
}

void CandidateTable::mouseReleaseEvent(QMouseEvent* event) {
  if (!pendingPress_) return;
  const CandidatePress press = std::move(*pendingPress_);
  pendingPress_.reset();
  const Cell cell = cellAt(event->position());
  if (isClick(*event) && press.completesAt(event->position().x(), event->position().y(), cell.row, cell.column)) {
    press.commit();
  }
}

void CandidateTable::contextMenuEvent(QContextMenuEvent* event) { openMenu(event->pos(), event->globalPos()); }

void CandidateTable::openMenu(const QPoint& local, const QPoint& global) {
  pendingPress_.reset();
  const Cell cell = cellAt(local);
  if (!candidateMenu_) return;
  QMenu* menu = candidateMenu_(cell.row, cell.column);
  if (menu == nullptr) return;
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(global);
}

void CandidateTable::wheelEvent(QWheelEvent* event) {
  pendingPress_.reset();
  // The scroll area behind the grid scrolls.
  event->ignore();
}

bool CandidateTable::event(QEvent* event) {
  if (event->type() != QEvent::ToolTip) return QWidget::event(event);
  // Cells let the mouse through, so the grid shows their tips.
  auto* help = static_cast<QHelpEvent*>(event);
  const auto row = rows_.find(cellAt(help->pos()).row);
  if (row != rows_.end()) {
    for (const QWidget* cell : row->second.cells) {
      if (cell->geometry().contains(help->pos()) && !cell->toolTip().isEmpty()) {
        QToolTip::showText(help->globalPos(), cell->toolTip(), this);
        return true;
      }
    }
  }
  QToolTip::hideText();
  return true;
}

}  // namespace quillix
