#include "app/settings/panes/input_settings_view.h"

#include <exception>

#include <QCommandLinkButton>
#include <QVBoxLayout>

#include "app/frontend/semantic/semantic_model.h"
#include "app/frontend/themes/mac_appearance_settings.h"
#include "app/services/keyboard_preferences.h"
#include "app/settings/learning/lexicon/personal_lexicon_view.h"
#include "app/settings/learning/owned_page.h"
#include "app/settings/learning/vocabulary/learned_vocabulary_view.h"
#include "app/settings/panes/link_button.h"
#include "app/settings/settings_navigation_stack.h"
#include "platform/defaults/defaults.h"
#include "platform/desktop/keyboard_settings.h"

namespace quillix {
namespace {

using Key = KeyboardPreferences::Key;

// A preference that cannot be stored stays as it was; the pane shows the
// choice and reports nothing.
template <typename Write>
void writeQuietly(Write write) {
  try {
    write();
  } catch (const std::exception&) {
  }
}

// The three switches the pane stores itself, without telling anyone.
template <const std::string_view& key>
void storeDirectly(bool value) {
  defaults::Defaults::standard().set(key, defaults::DefaultsValue(value));
}

QWidget* learnedVocabularyPage() { return new OwnedPage<LearnedVocabularySettings, LearnedVocabularyView>(); }
QWidget* personalLexiconPage() { return new OwnedPage<PersonalLexiconSettings, PersonalLexiconView>(); }

}  // namespace

InputSettingsView::InputSettingsView(InputSettingsPane pane, QWidget* parent)
    : QWidget(parent), pane_(pane), form_(new GroupedForm(this)) {
  cells_.english = KeyboardPreferences::startInEnglish();
  cells_.remember = KeyboardPreferences::rememberWords();
  cells_.mixedEnglish = KeyboardPreferences::mixedEnglish();
  cells_.autoPairSymbols = KeyboardPreferences::autoPairSymbols();
  cells_.caretInsidePairs = KeyboardPreferences::caretInsidePairs();
  cells_.candidateLayout = KeyboardPreferences::desktopCandidateLayout();
  cells_.macSemantic = KeyboardPreferences::macSemanticEnabled();
  cells_.capsLockSwitch = KeyboardPreferences::macCapsLockSwitchEnabled();

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(form_);
  switch (pane_) {
    case InputSettingsPane::input:
      buildInput();
      break;
    case InputSettingsPane::appearance:
      buildAppearance();
      break;
    case InputSettingsPane::learning:
      buildLearning();
      break;
  }
}

void InputSettingsView::buildInput() {
  FormSection& keyboard = *form_->addSection(QString::fromUtf8("键盘"));
  auto* open = new LinkButton(QString::fromUtf8("打开设置"));
  QWidget* systemKeyboard = keyboard.addLabelledRow(QString::fromUtf8("系统键盘"), open);
  // A desktop without a keyboard settings program is told so, rather than
  // left with a button that does nothing.
  connect(open, &QPushButton::clicked, this, [this, section = &keyboard, systemKeyboard] {
    const bool started = desktop::openKeyboardSettings();
    if (!started && noKeyboardSettings_ == nullptr) {
      noKeyboardSettings_ = section->addNote(QString::fromUtf8(noKeyboardSettingsNote), systemKeyboard);
    }
    if (noKeyboardSettings_ != nullptr) noKeyboardSettings_->setVisible(!started);
  });
  toggle(keyboard, QString::fromUtf8("默认英文输入"), cells_.english, storeDirectly<Key::startInEnglish>);
  toggle(keyboard, QString::fromUtf8("中英混输"), cells_.mixedEnglish, storeDirectly<Key::mixedEnglish>);

  FormSection& candidates = *form_->addSection(QString::fromUtf8("候选显示"));
  const DesktopCandidateLayout& layout = cells_.candidateLayout;
  picker(candidates, QString::fromUtf8("单行候选数"), "desktop-candidate-count", "个", layout.collapsedCount(),
         [](const DesktopCandidateLayout& now, int value) {
           return DesktopCandidateLayout(value, now.expandedColumns(), now.expandedRows());
         });
  picker(candidates, QString::fromUtf8("展开列数"), "desktop-candidate-columns", "列", layout.expandedColumns(),
         [](const DesktopCandidateLayout& now, int value) {
           return DesktopCandidateLayout(now.collapsedCount(), value, now.expandedRows());
         });
  picker(candidates, QString::fromUtf8("展开行数"), "desktop-candidate-rows", "行", layout.expandedRows(),
         [](const DesktopCandidateLayout& now, int value) {
           return DesktopCandidateLayout(now.collapsedCount(), now.expandedColumns(), value);
         });

  FormSection& correction = *form_->addSection(QString::fromUtf8("拼音纠错"));
  auto* semantic = toggle(correction, QString::fromUtf8("本地 MacBERT 辅助排序"), cells_.macSemantic,
                          KeyboardPreferences::setMacSemanticEnabled);
  correction.addNote(QString::fromUtf8("在本机结合附近文字辅助排序；上下文临时使用，不保存或上传。"));
  // Without a model runtime the re-ranker never runs: the switch keeps its
  // stored value for a system that has one, and says why it cannot act.
  if (!platformRunsSemanticModels()) {
    semantic->setEnabled(false);
    correction.addNote(QString::fromUtf8(noSemanticModelNote));
  }

  FormSection& compatibility = *form_->addSection();
  compatibility_ = new QToolButton();
  compatibility_->setObjectName("compatibility-options");
  compatibility_->setText(QString::fromUtf8("兼容选项"));
  compatibility_->setCheckable(true);
  compatibility_->setChecked(false);
  compatibility_->setArrowType(Qt::RightArrow);
  compatibility_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  compatibility_->setAutoRaise(true);
  compatibility.addRow(compatibility_);
  auto* disclosed = new QWidget();
  auto* disclosedLayout = new QVBoxLayout(disclosed);
  disclosedLayout->setContentsMargins(18, 0, 0, 0);
  auto* capsLock = new QCheckBox(QString::fromUtf8("Caps Lock 内部中英兼容"), disclosed);
  capsLock->setObjectName("mac-caps-lock-switch");
  capsLock->setChecked(cells_.capsLockSwitch);
  connect(capsLock, &QCheckBox::toggled, this, [this](bool on) {
    cells_.capsLockSwitch = on;
    writeQuietly([on] { KeyboardPreferences::setMacCapsLockSwitchEnabled(on); });
  });
  disclosedLayout->addWidget(capsLock);
  disclosed->setVisible(false);
  compatibility.addRow(disclosed);
  connect(compatibility_, &QToolButton::toggled, this, [this, disclosed](bool open) {
    compatibility_->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    disclosed->setVisible(open);
  });

  FormSection& symbols = *form_->addSection(QString::fromUtf8("符号输入"));
  toggle(symbols, QString::fromUtf8("自动补全成对符号"), cells_.autoPairSymbols, KeyboardPreferences::setAutoPairSymbols)
      ->setObjectName("symbol-auto-pair-setting");
  // Stays enabled with pairing off: the choice is kept for when it is on again.
  toggle(symbols, QString::fromUtf8("配对后光标移入中间"), cells_.caretInsidePairs,
         KeyboardPreferences::setCaretInsidePairs)
      ->setObjectName("symbol-caret-inside-setting");
}

void InputSettingsView::buildAppearance() { form_->addEmbedded(new MacAppearanceSettings()); }

void InputSettingsView::buildLearning() {
  FormSection& memory = *form_->addSection(QString::fromUtf8("输入记忆"));
  toggle(memory, QString::fromUtf8("学习常用词"), cells_.remember, storeDirectly<Key::rememberWords>);
  memory.addNote(QString::fromUtf8("离线记录选词习惯，常用词逐渐前移。关闭后暂停学习并使用基础词库，已有记忆保留。"));

  FormSection& lexicon = *form_->addSection(QString::fromUtf8("词库"));
  link(lexicon, QString::fromUtf8("已学习词汇"), "open-learned-vocabulary", learnedVocabularyPage);
  link(lexicon, QString::fromUtf8("个人词库与快捷短语"), "open-personal-lexicon", personalLexiconPage);
}

QCheckBox* InputSettingsView::toggle(FormSection& section, const QString& label, bool& cell, void (*write)(bool)) {
  auto* box = new QCheckBox(label);
  box->setChecked(cell);
  connect(box, &QCheckBox::toggled, this, [&cell, write](bool on) {
    cell = on;
    writeQuietly([write, on] { write(on); });
  });
  section.addRow(box);
  return box;
}

QComboBox* InputSettingsView::picker(FormSection& section, const QString& label, const char* identifier,
                                     const char* unit, std::int64_t value,
                                     DesktopCandidateLayout (*changed)(const DesktopCandidateLayout&, int)) {
  auto* box = new QComboBox();
  box->setObjectName(identifier);
  const auto& allowed = DesktopCandidateLayout::allowed;
  for (std::int64_t option = allowed.lower; option <= allowed.upper; ++option) {
    box->addItem(QString::number(option) + " " + QString::fromUtf8(unit), QVariant::fromValue<qlonglong>(option));
  }
  box->setCurrentIndex(static_cast<int>(value - allowed.lower));
  connect(box, &QComboBox::currentIndexChanged, this, [this, box, changed](int index) {
    if (index < 0) return;
    cells_.candidateLayout = changed(cells_.candidateLayout, box->itemData(index).toInt());
    const DesktopCandidateLayout layout = cells_.candidateLayout;
    writeQuietly([layout] { KeyboardPreferences::setDesktopCandidateLayout(layout); });
  });
  section.addLabelledRow(label, box);
  return box;
}

void InputSettingsView::link(FormSection& section, const QString& label, const char* identifier,
                             QWidget* (*page)()) {
  auto* button = new QCommandLinkButton(label);
  button->setObjectName(identifier);
  button->setFont(font());
  connect(button, &QPushButton::clicked, this, [this, label, page] {
    if (auto* stack = SettingsNavigationStack::enclosing(this)) stack->push(page(), label);
  });
  section.addRow(button);
}

}  // namespace quillix
