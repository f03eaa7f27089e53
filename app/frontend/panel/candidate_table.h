#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include <QWidget>

#include "app/frontend/layout/candidate_press.h"
#include "app/frontend/layout/candidate_scrolling.h"
#include "app/frontend/panel/candidate_cell.h"

class QMenu;

namespace quillix {

// The candidate grid. It lays its cells out in columns of given widths and
// turns mouse events into clicks and context menus; it never takes focus.
// Cells are made for the rows in view only, on request.
class CandidateTable : public QWidget {
 public:
  struct Cell {
    std::int64_t row = -1;
    std::int64_t column = -1;
  };
  using CellFiller = std::function<CandidateCell::Content(std::int64_t row, std::int64_t column)>;
  using PressRule = std::function<std::function<void()>(std::int64_t row, std::int64_t column)>;
  using MenuRule = std::function<QMenu*(std::int64_t row, std::int64_t column)>;

  explicit CandidateTable(QWidget* parent);

  void setCellFiller(CellFiller filler) { filler_ = std::move(filler); }
  void setCandidatePress(PressRule rule) { candidatePress_ = std::move(rule); }
  void setCandidateMenu(MenuRule rule) { candidateMenu_ = std::move(rule); }

  void setGeometryRules(std::vector<double> columnWidths, double rowHeight, double rowPitch, std::int64_t rowCount);
  const std::vector<double>& columnWidths() const { return widths_; }
  // The right edge of the last column.
  double contentRight() const;

  // Every cell is filled again when it is next revealed; cells out of view
  // then go.
  void reload() { ++generation_; }
  // Makes or refills the cells of the rows in view.
  void reveal(const VisibleRows& rows);

  // Row and column under a point; −1 for either outside the grid.
  Cell cellAt(const QPointF& point) const;

  const std::optional<CandidatePress>& pendingPress() const { return pendingPress_; }
  void clearPendingPress() { pendingPress_.reset(); }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void openMenu(const QPoint& local, const QPoint& global);
  QRect cellRect(std::int64_t row, std::int64_t column) const;

  struct Row {
    std::vector<CandidateCell*> cells;
    std::uint64_t generation = 0;
  };
  void fill(std::int64_t index, Row& row);

  CellFiller filler_;
  PressRule candidatePress_;
  MenuRule candidateMenu_;
  std::vector<double> widths_;
  double rowHeight_ = 28;
  double rowPitch_ = 30;
  std::int64_t rowCount_ = 0;
  std::map<std::int64_t, Row> rows_;
  std::uint64_t generation_ = 1;
  std::optional<CandidatePress> pendingPress_;
};

}  // namespace quillix
