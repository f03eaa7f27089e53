#include "app/frontend/menu/frequency_help_alert.h"

namespace quillix {

std::unique_ptr<QMessageBox> frequencyHelpAlert() {
  auto alert = std::make_unique<QMessageBox>();
  alert->setText(QString::fromUtf8("调整候选词频"));
  alert->setInformativeText(QString::fromUtf8(
      "在候选词上点右键，可置顶、取消置顶或恢复默认词频。恢复默认词频会保留手动置顶。\n\n"
      "刚误选的词整段删除后，在同一输入框重新输入并选择另一个同音词，会学习这次纠正。仅删除或重复输入不会作为纠正。"));
  alert->addButton(QString::fromUtf8("好"), QMessageBox::AcceptRole);
  return alert;
}

}  // namespace quillix
