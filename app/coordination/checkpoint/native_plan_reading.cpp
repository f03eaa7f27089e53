// Reading a checkpoint's plan back from its folder, and keeping the last
// one read while its file stays as it was.
#include "app/coordination/capped_read.h"
#include "app/coordination/learning_sync_failure.h"
#include "app/coordination/local_learning_coordinator.h"
#include "kit/learning/input_data_error.h"
#include "platform/failure.h"

namespace quillix {

namespace fs = std::filesystem;

void LocalLearningCoordinator::requireUsablePlan(const NativePlan& plan, const fs::path& directory) const {
  if (plan.version != NativePlan::formatVersion ||
      plan.profile.resolved() != LearningCapacityProfiles::expanded10000() || plan.personalEpoch != personalEpoch_ ||
      checkpointFolder(base_, plan.nonce) != directory) {
    fail(LearningSyncFailure::busy);
  }
}

NativePlan LocalLearningCoordinator::readNativePlan(const fs::path& directory) const {
  // A missing plan counts as one over the cap: neither can be replayed.
  const std::optional<Bytes> bytes = readCapped(directory / NativePlan::fileName, NativePlan::byteLimit);
  if (!bytes) fail(InputDataError::oversized);
  NativePlan plan = NativePlan::decode(*bytes);
  requireUsablePlan(plan, directory);
  return plan;
}

const LoadedNativePlan& LocalLearningCoordinator::loadNativePlan(const fs::path& directory) {
  const fs::path file = directory / NativePlan::fileName;
  const ObservationFileVersion version = ObservationFileVersion::read(file);
  if (loadedPlan_ && version.exists && loadedPlan_->directory == directory && loadedPlan_->version == version) {
    requireUsablePlan(loadedPlan_->plan, directory);
    return *loadedPlan_;
  }
  loadedPlan_.reset();
  NativePlan plan = readNativePlan(directory);
  LearningImportJournal journal = LearningImportJournal::restore(plan.journal);
  // Bytes of a file replaced while it was read belong to no version.
  const ObservationFileVersion after = ObservationFileVersion::read(file);
  loadedPlan_ = LoadedNativePlan{directory, after == version ? version : ObservationFileVersion{}, std::move(plan),
                                 std::move(journal)};
  return *loadedPlan_;
}

}  // namespace quillix
