#include "app/coordination/learning_lock.h"

#include "kit/learning/publication/snapshot_store_error.h"
#include "platform/failure.h"
#include "platform/files/file_error.h"

namespace quillix {

files::FileLock takeLearningLock(const std::filesystem::path& file, bool wait) {
  try {
    return wait ? files::FileLock::acquire(file) : files::FileLock::tryAcquire(file);
  } catch (const Failure<files::FileError>&) {
    fail(SnapshotStoreError::busy);
  }
}

}  // namespace quillix
