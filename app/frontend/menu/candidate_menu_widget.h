#pragma once

#include <memory>

#include "app/frontend/menu/candidate_management_menu.h"

class QMenu;

namespace quillix {

// The toolkit menu of a row's management menu; the menu keeps the model
// alive and closes itself when the model stops tracking. None for a model
// without items.
QMenu* candidateMenuWidget(std::shared_ptr<CandidateManagementMenu> model);

}  // namespace quillix
