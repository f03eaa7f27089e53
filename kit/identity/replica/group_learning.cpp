#include "kit/identity/replica/group_learning.h"

#include "platform/failure.h"

namespace quillix {

void upgradeGroupLearning(LearningModel& model) {
  const auto& target = LearningCapacityProfiles::expanded10000();
  if (model.capacityProfile() == target) return;
  const auto& resolved = LearningCapacityProfiles::require(target.id(), target.version());
  if (resolved.termRows() < model.capacityProfile().termRows()) fail(InputDataError::incompatibleSchema);
  LearningModel upgraded = model;
  upgraded.upgradeCapacity(resolved);
  upgraded.exported();
  model = std::move(upgraded);
}

}  // namespace quillix
