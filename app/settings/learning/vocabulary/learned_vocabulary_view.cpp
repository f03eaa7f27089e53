#include "app/settings/learning/vocabulary/learned_vocabulary_view.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/settings/learning/rows/list_rows.h"

namespace quillix {

LearnedVocabularyView::LearnedVocabularyView(LearnedVocabularySettings& page, QWidget* parent)
    : QWidget(parent),
      page_(page),
      search_(new QLineEdit),
      refresh_(new QPushButton(QStringLiteral("刷新"))),
      header_(new QLabel),
      list_(new QListWidget) {
  search_->setPlaceholderText(QStringLiteral("词语或拼音"));
  search_->setObjectName("learned-vocabulary-search");
  refresh_->setObjectName("learned-vocabulary-refresh");
  header_->setObjectName("learned-vocabulary-header");
  list_->setObjectName("learned-vocabulary-list");
  list_->setSelectionMode(QAbstractItemView::NoSelection);

  auto* toolbar = new QHBoxLayout;
  toolbar->addWidget(search_, 1);
  toolbar->addWidget(refresh_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(toolbar);
  layout->addWidget(header_);
  layout->addWidget(list_, 1);
  layout->addWidget(list_rows::secondaryLabel(LearnedVocabularySettings::footerText, true));

  connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) { page_.setQuery(text.toStdString()); });
  connect(refresh_, &QPushButton::clicked, this, [this] { page_.reload(); });
  page_.setChangeHandler([this] { render(); });
  render();
}

LearnedVocabularyView::~LearnedVocabularyView() { page_.setChangeHandler(nullptr); }

void LearnedVocabularyView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  page_.appear();
}

void LearnedVocabularyView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  page_.disappear();
}

void LearnedVocabularyView::addEntryRow(const LearningEntry& entry) {
  auto* row = new QWidget;
  auto* words = new QVBoxLayout;
  words->setSpacing(4);
  auto* text = new QLabel(QString::fromStdString(entry.text));
  text->setWordWrap(true);
  words->addWidget(text);
  words->addWidget(list_rows::secondaryLabel(QString::fromStdString(entry.reading), true));
  auto* counts = new QVBoxLayout;
  counts->setSpacing(4);
  counts->setAlignment(Qt::AlignRight | Qt::AlignTop);
  counts->addWidget(list_rows::secondaryLabel(QString::number(entry.frequency()) + QStringLiteral(" 次"), true));
  if (entry.pinned) counts->addWidget(list_rows::secondaryLabel(QStringLiteral("置顶"), true));
  auto* layout = new QHBoxLayout(row);
  layout->setAlignment(Qt::AlignTop);
  layout->addLayout(words, 1);
  layout->addLayout(counts);
  QListWidgetItem* item = list_rows::add(*list_, "learned-vocabulary-row", row);
  item->setData(Qt::UserRole, QString::fromStdString(entry.id()));
}

void LearnedVocabularyView::render() {
  refresh_->setEnabled(!page_.loading());
  header_->setText(QString::fromStdString(page_.header()));
  list_->clear();
  if (page_.loading()) list_rows::addText(*list_, "learned-vocabulary-loading", QStringLiteral("正在读取…"));
  if (page_.error()) list_rows::addText(*list_, "learned-vocabulary-error", QString::fromStdString(*page_.error()));
  if (const auto empty = page_.emptyText()) {
    list_rows::addText(*list_, "learned-vocabulary-empty", QString::fromStdString(*empty));
  }
  for (const LearningEntry& entry : page_.visible()) addEntryRow(entry);
}

}  // namespace quillix
