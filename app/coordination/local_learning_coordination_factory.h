#pragma once

#include "app/coordination/learning_coordination.h"

namespace quillix {

// What the engine's services make for a storage folder outside tests: the
// local learning coordinator of that folder, with the shared suite as its
// ranking preferences.
LearningCoordinationFactory localLearningCoordinationFactory();

}  // namespace quillix
