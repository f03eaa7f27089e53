#include "app/coordination/local_learning_coordination_factory.h"

#include "app/coordination/local_learning_coordinator.h"

namespace quillix {

LearningCoordinationFactory localLearningCoordinationFactory() {
  return [](const std::filesystem::path& storageFolder, std::optional<defaults::Defaults> rankingPreferences) {
    return std::make_shared<LocalLearningCoordinator>(storageFolder, std::move(rankingPreferences));
  };
}

}  // namespace quillix
