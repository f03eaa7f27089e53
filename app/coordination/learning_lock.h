#pragma once

#include <filesystem>

#include "platform/files/file_lock.h"

namespace quillix {

// The lock of a learning lock file. Fails with
// Failure<SnapshotStoreError>(busy) when the file cannot be opened or,
// unless `wait`, when another holder has the lock.
files::FileLock takeLearningLock(const std::filesystem::path& file, bool wait = false);

}  // namespace quillix
