#include "app/settings/panes/input_help_view.h"

#include <initializer_list>

#include <QVBoxLayout>

namespace quillix {
namespace {

struct HelpSection {
  const char* title;
  std::initializer_list<const char*> rows;
};

const HelpSection sections[] = {
    {"键盘操作",
     {"直接输入拼音，左右键移动候选高亮，空格确认；数字键选择当前行对应候选。上下键在原位置展开网格并逐行移动，可滚动查看更多。",
      "Shift＋左右键移动拼音光标；Escape 先收起网格，再按清空待选。Page Up / Page Down 移动一屏，退格修改拼音。"}},
    {"候选位置", {"候选窗跟随文本光标；应用不报告光标位置时（如 Wayland 下），候选改在 IBus 自己的候选列表中显示。键盘输入经由 IBus 输入法框架。Escape 清除待选内容，保留已输入正文。"}},
    {"词库与学习",
     {"已学习词汇显示输入法发布到共享文件夹（~/.local/share/Quillix/Shared）的记录，不读取输入法自己的用户词典。次数是保存记录的累计计数，不是候选排序权重。"}},
    {"隐私与权限",
     {"添加输入法：桌面以 IBus 为输入法框架时，把 Quillix.app 复制到 ~/.local/share/Input Methods，运行其中的 Contents/MacOS/quillix --register-own-input-source，再用 ibus engine Quillix_1_Connection 选用墨舟输入法。",
      "正常打字和附近文字分析只经由 IBus 的输入法接口，不需要另外授权。设备同步与共享文本分别开启。"}},
};

}  // namespace

InputHelpView::InputHelpView(QWidget* parent) : QWidget(parent), form_(new GroupedForm(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(form_);
  for (const HelpSection& section : sections) {
    FormSection& shown = *form_->addSection(QString::fromUtf8(section.title));
    for (const char* row : section.rows) shown.addText(QString::fromUtf8(row));
  }
}

}  // namespace quillix
