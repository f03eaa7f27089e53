#pragma once

#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quillix {

// The notice about a phrase learned from the user's choices, with a button
// that undoes it. A panel that never takes focus from the field. Nothing
// presents it yet, so it stays hidden. Main thread only.
class MacPhraseNotice {
 public:
  static constexpr const char* undoTitle = "撤销";
  static constexpr const char* undoAccessibleName = "撤销记住的词";
  static constexpr const char* undoFailedText = "撤销未完成，请重试";

  // The process's one notice, made on first use.
  static MacPhraseNotice& shared();
  MacPhraseNotice();
  MacPhraseNotice(const MacPhraseNotice&) = delete;
  MacPhraseNotice& operator=(const MacPhraseNotice&) = delete;

  // Undoes the learned phrase; true when it did.
  std::function<bool()> onUndo;
  // Present exactly while the notice is meant to be shown.
  std::optional<std::string> phrase;

  void undoPressed();
  // The user deleted the phrase: the notice goes and the phrase is undone.
  void rejectByDelete();
  void dismiss();

  QWidget& window() { return *window_; }
  QLabel& label() { return *label_; }
  QPushButton& undo() { return *undo_; }

 private:
  std::unique_ptr<QWidget> window_;
  QLabel* label_ = nullptr;
  QPushButton* undo_ = nullptr;
};

}  // namespace quillix
