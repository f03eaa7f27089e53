#pragma once

#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include "app/settings/learning/editor/personal_entry_editor.h"
#include "app/settings/learning/lexicon/personal_lexicon_settings.h"

namespace quillix {

// Shows a personal lexicon page and sends it the user's actions; showing the
// view is the page's appearing.
class PersonalLexiconView final : public QWidget {
 public:
  explicit PersonalLexiconView(PersonalLexiconSettings& page, QWidget* parent = nullptr);
  ~PersonalLexiconView() override;

  void openEditor(const PersonalLexicon::Entry& entry);
  // The list's delete action for the selected rows, one save per section.
  void deleteSelected();
  void openImport();
  void openExport();

  // What is open now, if anything (for the window and for tests).
  PersonalEntryEditor* editor() const { return editor_; }
  QFileDialog* fileDialog() const { return fileDialog_; }
  QMessageBox* alert() const { return alert_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void render();
  void addSection(PersonalLexicon::Kind kind);
  void showMessage();
  QFileDialog* newFileDialog(QFileDialog::AcceptMode mode);

  PersonalLexiconSettings& page_;
  QLineEdit* search_;
  QListWidget* list_;
  QPushButton* import_;
  QPushButton* export_;
  std::vector<QPushButton*> addButtons_;
  QPointer<PersonalEntryEditor> editor_;
  QPointer<QFileDialog> fileDialog_;
  QPointer<QMessageBox> alert_;
};

}  // namespace quillix
