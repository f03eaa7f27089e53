#include "app/textwindow/system_candidate_list.h"

namespace quillix {

SystemCandidateList::SystemCandidateList(QWidget* parent) : QListWidget(parent) {
  setObjectName("system-candidates");
  setFocusPolicy(Qt::NoFocus);
  setMaximumHeight(120);
  QListWidget::hide();
  connect(this, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    if (selected && item) selected(item->text().toStdString());
  });
}

void SystemCandidateList::setSelectionKeys(std::vector<std::int64_t> keyCodes) { selectionKeys_ = std::move(keyCodes); }

void SystemCandidateList::update(std::vector<std::string> candidates) {
  clear();
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const auto label = i < selectionKeys_.size() ? QString::number(i + 1) + ". " : QString();
    auto* item = new QListWidgetItem(label + QString::fromStdString(candidates[i]));
    item->setData(Qt::UserRole, QString::fromStdString(candidates[i]));
    addItem(item);
  }
}

void SystemCandidateList::show(Location) { QListWidget::show(); }

void SystemCandidateList::hide() { QListWidget::hide(); }

bool SystemCandidateList::visible() const { return isVisible(); }

std::optional<std::int64_t> SystemCandidateList::identifierOf(const std::string& text) const {
  const auto wanted = QString::fromStdString(text);
  for (int row = 0; row < count(); ++row) {
    if (item(row)->data(Qt::UserRole).toString() == wanted) return row;
  }
  return std::nullopt;
}

void SystemCandidateList::selectCandidate(std::int64_t identifier) { setCurrentRow(static_cast<int>(identifier)); }

}  // namespace quillix
