#include "app/coordination/local_learning_coordinator.h"

#include <system_error>

#include "app/coordination/learning_lock.h"
#include "app/coordination/learning_sync_failure.h"
#include "app/coordination/reset/personal_data_reset.h"
#include "app/coordination/runtime_state.h"
#include "kit/learning/damaged_state.h"
#include "kit/learning/publication/personal_data_epoch.h"
#include "kit/learning/publication/snapshot_store_error.h"
#include "platform/encoding/encoding_error.h"
#include "platform/failure.h"
#include "platform/files/file_error.h"
#include "platform/files/file_io.h"
#include "platform/files/file_lock.h"
#include "platform/files/folders.h"
#include "platform/files/link_aside.h"
#include "platform/paths/paths.h"
#include "platform/text/utf8.h"

namespace quillix {

namespace fs = std::filesystem;

namespace {

// The replica id as written, never reformatted: counts already stored under
// a lower-case id must stay under that id. Nothing when the file is missing
// or, with `damaged` set, holds no id.
std::optional<std::string> storedReplicaId(const fs::path& file, bool& damaged) {
  damaged = false;
  std::error_code error;
  const fs::file_status status = fs::symlink_status(file, error);
  // A link is never read through: another file's id is not this device's.
  if (fs::is_symlink(status)) {
    damaged = true;
    return std::nullopt;
  }
  if (!fs::exists(status)) return std::nullopt;
  const Bytes bytes = files::read(file, 4096);
  std::string text(bytes.begin(), bytes.end());
  try {
    encoding::Uuid::parse(text);
    return text;
  } catch (const Failure<encoding::EncodingError>&) {
    damaged = true;
    return std::nullopt;
  }
}

std::string newReplicaId(const fs::path& file) {
  std::string text = encoding::Uuid::random().text();
  files::writeAtomically(file, bytesOf(text));
  return text;
}

// A file that holds no id is set aside and a new id made, under the lock so
// that two processes never make two: refusing would stop all learning until
// a personal data reset.
std::string replicaId(const fs::path& file) {
  bool damaged = false;
  if (std::optional<std::string> id = storedReplicaId(file, damaged)) return *id;
  if (!damaged) return newReplicaId(file);
  const files::FileLock lock = takeLearningLock(file.parent_path() / LocalLearningCoordinator::authorityLockName);
  if (std::optional<std::string> id = storedReplicaId(file, damaged)) return *id;
  if (damaged && !files::setAsideLink(file)) {
    setAsideDamagedState(file, file.parent_path() / LocalLearningCoordinator::invalidReplicaFileName);
  }
  return newReplicaId(file);
}

}  // namespace

std::optional<fs::path> LocalLearningCoordinator::sharedDirectory() { return paths::sharedFolder(); }

void LocalLearningCoordinator::withAuthorityLock(const fs::path& base, bool wait, const std::function<void()>& body) {
  files::createPrivateFolder(base);
  const files::FileLock lock = takeLearningLock(base / authorityLockName, wait);
  body();
}

LocalLearningCoordinator::LocalLearningCoordinator(fs::path base, std::optional<defaults::Defaults> rankingPreferences,
                                                   const Clock& clock, CloudLearningServices cloudLearning)
    : personalEpoch_(PersonalDataReset::generation()),
      base_(std::move(base)),
      device_((files::createPrivateFolder(base_), replicaId(base_ / replicaFileName))),
      shared_(paths::userFolder(base_ / "Shared")),
      recencyBridge_(paths::userFolder(base_ / "Shared"), clock),
      refreshSharedDirectory_(paths::userFolder(base_ / "Shared")),
      clock_(&clock),
      cloudLearning_(std::move(cloudLearning)),
      boot_(AppleRecencyBridge::bootSession(clock).value_or(encoding::Uuid::random().text())) {
  score_.rankingPreferences = std::move(rankingPreferences);
}

std::shared_ptr<LocalLearningCoordinator> LocalLearningCoordinator::twin(const LocalLearningCoordinator& source) {
  std::shared_ptr<LocalLearningCoordinator> twin(new LocalLearningCoordinator(source));
  twin->maintenancePermitted_ = [] { return true; };
  twin->pendingObservationScore_.reset();
  twin->loadedPlan_.reset();
  twin->lastCheckpointMetrics_ = {};
  return twin;
}

fs::path LocalLearningCoordinator::runtimeURL() const { return base_ / RuntimeState::fileName; }

void LocalLearningCoordinator::requireGuard() const {
  if (!maintenancePermitted_() || personalEpoch_ != PersonalDataReset::generation()) fail(LearningSyncFailure::busy);
}


std::vector<LearningRefreshSource> LocalLearningCoordinator::learningRefreshSources() const {
  const fs::path& shared = refreshSharedDirectory_;
  return {
      {"runtime", runtimeURL(), static_cast<std::int64_t>(RuntimeState::byteLimit), true},
      {"legacy-local", stateURL(), static_cast<std::int64_t>(legacyByteLimit), false},
      {"local-reset", base_ / PersonalDataEpoch::fileName, 128, false},
      {"hidden-native-retry", base_ / hiddenMaintenanceFileName, 128, false},
      {"shared-v1", shared / "learning-v1.json", 2'097'152, false},
      {"shared-v2", shared / AppleRecencyBridge::fileName, static_cast<std::int64_t>(AppleRecencyBridge::byteLimit), false},
      {"cloud-ranking", shared / "cloud-learning-ranking-v1.json", 4'194'304, false},
      {"shared-reset", shared / PersonalDataEpoch::fileName, 128, false},
  };
}

std::optional<encoding::Uuid> LocalLearningCoordinator::rankingGroup() const {
  if (score_.rankingPreferences) {
    if (std::optional<std::string> text = score_.rankingPreferences->text("cloud-learning-group")) {
      try {
        return encoding::Uuid::parse(*text);
      } catch (const Failure<encoding::EncodingError>&) {
      }
    }
  }
  return recencyGroup_;
}

std::optional<std::uint64_t> LocalLearningCoordinator::rankingEpoch() const {
  if (score_.rankingPreferences) {
    if (std::optional<defaults::DefaultsValue> value = score_.rankingPreferences->object("cloud-learning-epoch")) {
      if (const std::int64_t* integer = value->as<std::int64_t>()) return static_cast<std::uint64_t>(*integer);
      if (const double* number = value->as<double>()) {
        if (*number >= 0 && *number < 18'446'744'073'709'551'616.0) return static_cast<std::uint64_t>(*number);
        return 0;
      }
    }
  }
  return recencyMembershipEpoch_;
}

std::optional<AppleCloudLearningRankState> LocalLearningCoordinator::rankState() const {
  return cloudLearning_.rankStates->read(refreshSharedDirectory_, rankingGroup(), rankingEpoch(), score_.rankingPreferences);
}

}  // namespace quillix
