#pragma once

#include <QColor>
#include <QWidget>

class QLabel;

namespace quillix {

// One candidate in the grid: its shortcut digit and its text, the selection
// drawn as a rounded fill with an accent border. The grid takes its mouse
// events.
class CandidateCell : public QWidget {
 public:
  struct Content {
    QString shortcut;
    bool showsShortcut = true;
    QString text;
    bool selected = false;
    bool expanded = false;
    QColor fill;
    QColor border;
    QColor textColor;
    QColor shortcutColor;
  };

  static constexpr double kCornerRadius = 4;

  CandidateCell(const Content& content, QWidget* parent);

  QLabel& shortcutLabel() const { return *shortcut_; }
  QLabel& textLabel() const { return *text_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  Content content_;
  QLabel* shortcut_;
  QLabel* text_;
};

}  // namespace quillix
