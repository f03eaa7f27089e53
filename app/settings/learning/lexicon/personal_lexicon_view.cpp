#include "app/settings/learning/lexicon/personal_lexicon_view.h"

#include <map>
#include <set>

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QShortcut>
#include <QVBoxLayout>

#include "app/settings/learning/rows/list_rows.h"

namespace quillix {
namespace {

constexpr int entryIdRole = Qt::UserRole + 2;
constexpr int kindRole = Qt::UserRole + 3;

const char* kindName(PersonalLexicon::Kind kind) {
  return kind == PersonalLexicon::Kind::word ? "word" : "phrase";
}

}  // namespace

PersonalLexiconView::PersonalLexiconView(PersonalLexiconSettings& page, QWidget* parent)
    : QWidget(parent),
      page_(page),
      search_(new QLineEdit),
      list_(new QListWidget),
      import_(new QPushButton(QStringLiteral("导入…"))),
      export_(new QPushButton(QStringLiteral("导出…"))) {
  search_->setPlaceholderText(QStringLiteral("搜索词条、拼音或缩写"));
  search_->setObjectName("personal-lexicon-search");
  list_->setObjectName("personal-lexicon-list");
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  import_->setObjectName("import-personal-lexicon");
  export_->setObjectName("export-personal-lexicon");

  auto* files = new QHBoxLayout;
  files->addWidget(import_);
  files->addWidget(export_);
  files->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(search_);
  layout->addWidget(list_, 1);
  layout->addLayout(files);
  layout->addWidget(list_rows::secondaryLabel(PersonalLexiconSettings::footerText, true));

  connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) { page_.setQuery(text.toStdString()); });
  connect(import_, &QPushButton::clicked, this, [this] { openImport(); });
  connect(export_, &QPushButton::clicked, this, [this] { openExport(); });
  connect(list_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
    if (!item->data(entryIdRole).isValid()) return;
    for (const PersonalLexicon::Entry& entry : page_.lexicon().entries) {
      if (entry.id.text() == item->data(entryIdRole).toString().toStdString()) return openEditor(entry);
    }
  });
  connect(list_, &QListWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QListWidgetItem* item = list_->itemAt(at);
    if (!item || !item->data(entryIdRole).isValid()) return;
    const auto id = encoding::Uuid::parse(item->data(entryIdRole).toString().toStdString());
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("删除"), this, [this, id] { page_.remove(id); });
    menu->popup(list_->viewport()->mapToGlobal(at));
  });
  auto* remove = new QShortcut(QKeySequence::Delete, list_);
  connect(remove, &QShortcut::activated, this, [this] { deleteSelected(); });

  page_.setChangeHandler([this] { render(); });
  render();
}

PersonalLexiconView::~PersonalLexiconView() { page_.setChangeHandler(nullptr); }

void PersonalLexiconView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  page_.appear();
}

void PersonalLexiconView::addSection(PersonalLexicon::Kind kind) {
  const bool words = kind == PersonalLexicon::Kind::word;
  auto* title = new QLabel(words ? QStringLiteral("个人词库") : QStringLiteral("快捷短语"));
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  list_rows::add(*list_, QStringLiteral("section-") + kindName(kind), title)->setFlags(Qt::ItemIsEnabled);

  const std::vector<PersonalLexicon::Entry> shown = page_.visible(kind);
  if (shown.empty()) {
    list_rows::addText(*list_, QStringLiteral("personal-empty-") + kindName(kind),
                       QString::fromStdString(page_.emptySectionLine()))
        ->setFlags(Qt::ItemIsEnabled);
  }
  for (const PersonalLexicon::Entry& entry : shown) {
    auto* row = new QWidget;
    auto* lines = new QVBoxLayout(row);
    lines->setSpacing(4);
    auto* text = new QLabel(QString::fromStdString(entry.text));
    text->setWordWrap(true);
    text->setMaximumHeight(2 * text->fontMetrics().lineSpacing());
    lines->addWidget(text);
    lines->addWidget(list_rows::secondaryLabel(QString::fromStdString(entry.trigger), true));
    QListWidgetItem* item =
        list_rows::add(*list_, QStringLiteral("personal-entry-") + QString::fromStdString(entry.trigger), row);
    item->setData(entryIdRole, QString::fromStdString(entry.id.text()));
    item->setData(kindRole, static_cast<int>(kind));
  }

  auto* add = new QPushButton(words ? QStringLiteral("添加词条") : QStringLiteral("添加短语"));
  add->setObjectName(words ? "add-personal-word" : "add-personal-phrase");
  add->setEnabled(page_.changesAllowed());
  connect(add, &QPushButton::clicked, this, [this, kind] { openEditor(PersonalLexiconSettings::newEntry(kind)); });
  list_rows::add(*list_, add->objectName(), add)->setFlags(Qt::ItemIsEnabled);
}

void PersonalLexiconView::render() {
  list_->clear();
  addSection(PersonalLexicon::Kind::word);
  addSection(PersonalLexicon::Kind::phrase);
  import_->setEnabled(page_.changesAllowed());
  export_->setEnabled(page_.exportAllowed());
  showMessage();
}

void PersonalLexiconView::showMessage() {
  if (!page_.message()) {
    if (alert_) alert_->close();
    return;
  }
  const QString text = QString::fromStdString(*page_.message());
  if (!alert_) {
    alert_ = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("个人词库"), text, QMessageBox::NoButton, this);
    alert_->setObjectName("personal-lexicon-alert");
    alert_->setAttribute(Qt::WA_DeleteOnClose);
    alert_->addButton(QStringLiteral("好"), QMessageBox::RejectRole);
    // However the alert closes, the message goes with it.
    connect(alert_, &QMessageBox::finished, this, [this] { page_.clearMessage(); });
    alert_->open();
  }
  alert_->setText(text);
}

void PersonalLexiconView::openEditor(const PersonalLexicon::Entry& entry) {
  if (editor_) return;
  editor_ = new PersonalEntryEditor(
      entry, [this](const PersonalLexicon::Entry& typed, std::function<void(bool)> done) { page_.saveEntry(typed, done); },
      this);
  editor_->setAttribute(Qt::WA_DeleteOnClose);
  editor_->open();
}

void PersonalLexiconView::deleteSelected() {
  if (!page_.changesAllowed()) return;
  std::map<int, std::set<std::string>> chosen;
  for (QListWidgetItem* item : list_->selectedItems()) {
    if (item->data(entryIdRole).isValid()) {
      chosen[item->data(kindRole).toInt()].insert(item->data(entryIdRole).toString().toStdString());
    }
  }
  for (const auto& [kind, ids] : chosen) {
    const auto sectionKind = static_cast<PersonalLexicon::Kind>(kind);
    std::set<std::size_t> positions;
    const std::vector<PersonalLexicon::Entry> shown = page_.visible(sectionKind);
    for (std::size_t i = 0; i < shown.size(); ++i) {
      if (ids.contains(shown[i].id.text())) positions.insert(i);
    }
    page_.remove(sectionKind, positions);
  }
}

QFileDialog* PersonalLexiconView::newFileDialog(QFileDialog::AcceptMode mode) {
  auto* dialog = new QFileDialog(this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setAcceptMode(mode);
  dialog->setNameFilter(QStringLiteral("JSON (*.json)"));
  dialog->setDefaultSuffix("json");
  fileDialog_ = dialog;
  return dialog;
}

void PersonalLexiconView::openImport() {
  QFileDialog* dialog = newFileDialog(QFileDialog::AcceptOpen);
  dialog->setFileMode(QFileDialog::ExistingFile);
  // A cancel ends the dialog without a file and shows nothing.
  connect(dialog, &QFileDialog::fileSelected, this,
          [this](const QString& file) { page_.importChosen(std::filesystem::path(file.toStdString())); });
  dialog->open();
}

void PersonalLexiconView::openExport() {
  std::optional<Bytes> document = page_.exportDocument();
  if (!document) return;
  QFileDialog* dialog = newFileDialog(QFileDialog::AcceptSave);
  dialog->selectFile(QString(PersonalLexiconSettings::exportName) + ".json");
  connect(dialog, &QFileDialog::fileSelected, this, [this, document = std::move(*document)](const QString& file) {
    page_.exportChosen(std::filesystem::path(file.toStdString()), document);
  });
  dialog->open();
}

}  // namespace quillix
