#pragma once

#include <vector>

#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace quillix {

// One section of a grouped form: an optional header above a card of rows.
class FormSection final : public QWidget {
 public:
  explicit FormSection(const QString& header, QWidget* parent = nullptr);

  // Empty for a section without a header.
  const QString& header() const { return header_; }
  void addRow(QWidget* row);
  // A label on the leading side, the value on the trailing side; returns the row.
  QWidget* addLabelledRow(const QString& label, QWidget* value);
  // Plain text that wraps.
  QLabel* addText(const QString& text);
  // Text in the footnote size and the secondary colour, last or right below `after`.
  QLabel* addNote(const QString& text, QWidget* after = nullptr);
  // A note below the card, outside it.
  QLabel* addFooter(const QString& text);
  // The texts of the rows, in order: labels, checkable and push buttons.
  QStringList rowTexts() const;

 private:
  QString header_;
  QFrame* card_;
  QVBoxLayout* rows_;
};

// A scrolling column of sections whose own background stays transparent, so
// that the window's colour shows through.
class GroupedForm final : public QScrollArea {
 public:
  explicit GroupedForm(QWidget* parent = nullptr);

  FormSection* addSection(const QString& header = {});
  // A section-sized widget of another view, placed like a section.
  void addEmbedded(QWidget* widget);
  const std::vector<FormSection*>& sections() const { return sections_; }

 private:
  QVBoxLayout* column_;
  std::vector<FormSection*> sections_;
};

}  // namespace quillix
