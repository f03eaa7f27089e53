#include "app/frontend/menu/candidate_menu_widget.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QString>

namespace quillix {

QMenu* candidateMenuWidget(std::shared_ptr<CandidateManagementMenu> model) {
  if (!model || model->items().empty()) return nullptr;
  auto* menu = new QMenu;
  // The restore item of a pinned row explains what it keeps.
  menu->setToolTipsVisible(true);
  for (std::size_t position = 0; position < model->items().size(); ++position) {
    const auto& item = model->items()[position];
    auto* action = menu->addAction(QString::fromStdString(item.title));
    action->setEnabled(item.enabled);
    if (item.toolTip) action->setToolTip(QString::fromStdString(*item.toolTip));
    QObject::connect(action, &QAction::triggered, menu, [model, position] { model->choose(position); });
  }
  QPointer<QMenu> guarded(menu);
  model->onCancelTracking = [guarded] {
    if (guarded) guarded->close();
  };
  return menu;
}

}  // namespace quillix
