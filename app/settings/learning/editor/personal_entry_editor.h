#pragma once

#include <functional>

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "kit/lexicon/personal/personal_lexicon.h"

namespace quillix {

// The sheet in which one word or quick phrase is added or changed. The save
// runs elsewhere and answers later; until it does, "保存" waits.
class PersonalEntryEditor final : public QDialog {
 public:
  using Save = std::function<void(const PersonalLexicon::Entry&, std::function<void(bool)> done)>;

  static constexpr const char* refusedText = "请检查内容和拼音或缩写；相同内容无需重复添加。";

  PersonalEntryEditor(PersonalLexicon::Entry entry, Save save, QWidget* parent = nullptr);

  // The entry as typed so far.
  PersonalLexicon::Entry entry() const;
  // Nothing to save yet: a text of blanks only, or no trigger at all.
  bool empty() const;
  void commit();

 private:
  void refreshSave();
  void fitText();

  PersonalLexicon::Entry entry_;
  Save save_;
  bool saving_ = false;
  QPlainTextEdit* text_;
  QLineEdit* trigger_;
  QLabel* error_;
  QPushButton* saveButton_;
};

}  // namespace quillix
