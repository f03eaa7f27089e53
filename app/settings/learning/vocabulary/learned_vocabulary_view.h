#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QWidget>

#include "app/settings/learning/vocabulary/learned_vocabulary_settings.h"

namespace quillix {

// Shows a learned vocabulary page and sends it the user's actions; showing
// the view is the page's appearing, hiding it its disappearing.
class LearnedVocabularyView final : public QWidget {
 public:
  explicit LearnedVocabularyView(LearnedVocabularySettings& page, QWidget* parent = nullptr);
  ~LearnedVocabularyView() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void render();
  void addEntryRow(const LearningEntry& entry);

  LearnedVocabularySettings& page_;
  QLineEdit* search_;
  QPushButton* refresh_;
  QLabel* header_;
  QListWidget* list_;
};

}  // namespace quillix
