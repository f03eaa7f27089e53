#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QToolButton>
#include <QWidget>

#include "app/services/desktop_candidate_layout.h"
#include "app/settings/panes/grouped_form.h"

namespace quillix {

enum class InputSettingsPane { input, appearance, learning };

// The input options, the appearance page and the lexicon-and-learning page.
// Every preference is read when the view is made, whatever the pane, and
// changes made elsewhere while it is shown are not followed; each change is
// written at once.
class InputSettingsView final : public QWidget {
 public:
  // The preferences the view shows, as read when it was made and as changed since.
  struct Cells {
    bool english = false;
    bool remember = true;
    bool mixedEnglish = true;
    bool autoPairSymbols = true;
    bool caretInsidePairs = true;
    DesktopCandidateLayout candidateLayout;
    bool macSemantic = true;
    bool capsLockSwitch = false;
  };

  // Shown under the re-ranking switch on a system that cannot run its model.
  static constexpr const char* noSemanticModelNote = "本机没有可运行的语义模型，此项不起作用。";
  // Shown under "打开设置" once it found no keyboard settings program to start.
  static constexpr const char* noKeyboardSettingsNote =
      "没有找到键盘设置程序：本机未安装 gnome-control-center 或 systemsettings。";

  explicit InputSettingsView(InputSettingsPane pane, QWidget* parent = nullptr);

  InputSettingsPane pane() const { return pane_; }
  const Cells& cells() const { return cells_; }
  const GroupedForm& form() const { return *form_; }
  // The disclosure of "兼容选项"; null outside the input pane.
  QToolButton* compatibilityDisclosure() const { return compatibility_; }

 private:
  void buildInput();
  void buildAppearance();
  void buildLearning();
  QCheckBox* toggle(FormSection& section, const QString& label, bool& cell, void (*write)(bool));
  QComboBox* picker(FormSection& section, const QString& label, const char* identifier, const char* unit,
                    std::int64_t value, DesktopCandidateLayout (*changed)(const DesktopCandidateLayout&, int));
  void link(FormSection& section, const QString& label, const char* identifier, QWidget* (*page)());

  InputSettingsPane pane_;
  Cells cells_;
  GroupedForm* form_;
  QToolButton* compatibility_ = nullptr;
  // Made at the first "打开设置" that found nothing to start.
  QLabel* noKeyboardSettings_ = nullptr;
};

}  // namespace quillix
