#include "app/settings/learning/editor/personal_entry_editor.h"

#include <algorithm>

#include <QGridLayout>
#include <QTextDocument>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include "app/settings/learning/rows/list_rows.h"

namespace quillix {
namespace {

QString trimmedBlanks(const QString& text) { return text.trimmed(); }

}  // namespace

PersonalEntryEditor::PersonalEntryEditor(PersonalLexicon::Entry entry, Save save, QWidget* parent)
    : QDialog(parent),
      entry_(std::move(entry)),
      save_(std::move(save)),
      text_(new QPlainTextEdit(QString::fromStdString(entry_.text))),
      trigger_(new QLineEdit(QString::fromStdString(entry_.trigger))),
      error_(new QLabel),
      saveButton_(new QPushButton(QStringLiteral("保存"))) {
  const bool phrase = entry_.kind == PersonalLexicon::Kind::phrase;
  setFixedWidth(460);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 20, 20, 20);
  layout->setSpacing(16);

  auto* title = new QLabel(phrase ? QStringLiteral("快捷短语") : QStringLiteral("词条"));
  QFont headline = title->font();
  headline.setBold(true);
  title->setFont(headline);
  layout->addWidget(title);

  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(12);
  grid->setVerticalSpacing(12);
  text_->setObjectName("personal-text");
  text_->setAccessibleName(phrase ? QStringLiteral("短语内容") : QStringLiteral("词语"));
  text_->setTabChangesFocus(true);
  trigger_->setObjectName("personal-trigger");
  trigger_->setAccessibleName(phrase ? QStringLiteral("缩写") : QStringLiteral("拼音"));
  trigger_->setPlaceholderText(phrase ? QStringLiteral("如 dz") : QStringLiteral("如 ming tian"));
  grid->addWidget(new QLabel(phrase ? QStringLiteral("内容") : QStringLiteral("词语")), 0, 0, Qt::AlignRight | Qt::AlignTop);
  grid->addWidget(text_, 0, 1);
  grid->addWidget(new QLabel(phrase ? QStringLiteral("缩写") : QStringLiteral("拼音")), 1, 0, Qt::AlignRight);
  grid->addWidget(trigger_, 1, 1);
  layout->addLayout(grid);

  layout->addWidget(list_rows::secondaryLabel(
      phrase ? QStringLiteral("使用 2–16 个英文字母。输入缩写后用空格、数字或候选栏选择短语。")
             : QStringLiteral("每个音节用空格分隔，ü 用 v。输入完整拼音后选择词条。"),
      true));
  error_->setObjectName("personal-entry-error");
  error_->setWordWrap(true);
  error_->setStyleSheet("color: red");
  error_->hide();
  layout->addWidget(error_);

  auto* cancel = new QPushButton(QStringLiteral("取消"));
  cancel->setAutoDefault(false);
  saveButton_->setObjectName("save-personal-entry");
  saveButton_->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(cancel);
  buttons->addWidget(saveButton_);
  layout->addLayout(buttons);

  // Escape rejects the dialog on its own; Return presses the default button.
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(saveButton_, &QPushButton::clicked, this, [this] { commit(); });
  connect(text_, &QPlainTextEdit::textChanged, this, [this] {
    fitText();
    refreshSave();
  });
  connect(trigger_, &QLineEdit::textChanged, this, [this] { refreshSave(); });
  fitText();
  refreshSave();
}

PersonalLexicon::Entry PersonalEntryEditor::entry() const {
  PersonalLexicon::Entry typed = entry_;
  typed.text = text_->toPlainText().toStdString();
  typed.trigger = trigger_->text().toStdString();
  return typed;
}

bool PersonalEntryEditor::empty() const {
  return trimmedBlanks(text_->toPlainText()).isEmpty() || trigger_->text().isEmpty();
}

void PersonalEntryEditor::fitText() {
  const int lines = std::clamp(text_->document()->lineCount(), 2, 6);
  const QFontMetrics metrics(text_->font());
  const QMargins margins = text_->contentsMargins();
  text_->setFixedHeight(lines * metrics.lineSpacing() + 2 * static_cast<int>(text_->document()->documentMargin()) +
                        margins.top() + margins.bottom() + 2 * text_->frameWidth());
}

void PersonalEntryEditor::refreshSave() { saveButton_->setEnabled(!empty() && !saving_); }

void PersonalEntryEditor::commit() {
  if (empty() || saving_) return;
  saving_ = true;
  refreshSave();
  QPointer<PersonalEntryEditor> self(this);
  save_(entry(), [self](bool saved) {
    if (!self) return;
    self->saving_ = false;
    self->refreshSave();
    if (saved) {
      self->accept();
      return;
    }
    self->error_->setText(refusedText);
    self->error_->show();
  });
}

}  // namespace quillix
