#include "app/coordination/local_learning_coordinator.h"

#include "kit/learning/snapshot_store_error.h"
#include "platform/failure.h"
#include "platform/files/file_error.h"
#include "platform/files/file_lock.h"
#include "platform/files/folders.h"
#include "platform/paths/paths.h"

namespace quillix {

std::optional<std::filesystem::path> LocalLearningCoordinator::sharedDirectory() { return paths::sharedFolder(); }

void LocalLearningCoordinator::withAuthorityLock(const std::filesystem::path& base, bool wait,
                                                 const std::function<void()>& body) {
  files::createPrivateFolder(base);
  const std::filesystem::path path = base / authorityLockName;
  auto lock = [&] {
    try {
      return wait ? files::FileLock::acquire(path) : files::FileLock::tryAcquire(path);
    } catch (const Failure<files::FileError>&) {
      fail(SnapshotStoreError::busy);
    }
  }();
  body();
}

}  // namespace quillix
