#pragma once

#include <QWidget>

#include "app/settings/panes/grouped_form.h"

namespace quillix {

// The help page: fixed texts in four sections, nothing to change.
class InputHelpView final : public QWidget {
 public:
  explicit InputHelpView(QWidget* parent = nullptr);

  const GroupedForm& form() const { return *form_; }

 private:
  GroupedForm* form_;
};

}  // namespace quillix
