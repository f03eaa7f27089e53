#pragma once

#include <QColor>
#include <QWidget>

class QLabel;

namespace quillix {

// One cell of the grid: a candidate's shortcut digit and text, the selection
// drawn as a rounded fill with an accent border, or nothing for a cell
// without a candidate. The grid takes its mouse events. Cells are refilled
// in place when the grid reloads.
class CandidateCell : public QWidget {
 public:
  struct Content {
    bool empty = true;
    QString shortcut;
    bool showsShortcut = true;
    QString text;
    QString accessibleLabel;
    QString help;
    bool selected = false;
    bool expanded = false;
    QColor fill;
    QColor border;
    QColor textColor;
    QColor shortcutColor;

    friend bool operator==(const Content&, const Content&) = default;
  };

  static constexpr double kCornerRadius = 4;

  explicit CandidateCell(QWidget* parent);

  // Shows the content in that frame of the grid.
  void place(const QRect& frame, const Content& content);
  const Content& content() const { return content_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void adopt(const Content& content);
  void layOutLabels();

  Content content_;
  QLabel* shortcut_;
  QLabel* text_;
};

}  // namespace quillix
