#pragma once

#include "kit/learning/model/learning_model.h"

namespace quillix {

// Brings a group's learning model to the "expanded-10000" profile: never
// shrinking it (InputDataError::incompatibleSchema) and exporting it once as
// a check. Nothing changes on failure or when the profile is current.
void upgradeGroupLearning(LearningModel& model);

}  // namespace quillix
