#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

namespace quillix {

// Learning coordination: the owner of the learning files of one storage
// folder and of the lock under which they are written.
class LocalLearningCoordinator {
 public:
  // The lock file in a storage folder that every writer of learning state
  // holds, in this and every other process.
  static constexpr std::string_view authorityLockName = "learning-authority-v2.lock";

  // The folder shared between the system's processes (storage folder +
  // "Shared"). Touches no file.
  static std::optional<std::filesystem::path> sharedDirectory();

  // Runs `body` under the exclusive authority lock of `base`, making `base`
  // (0700) first. With `wait` the call waits for another holder, otherwise it
  // fails at once. Throws Failure<FileError> when `base` cannot be made,
  // Failure<SnapshotStoreError>(busy) when the lock file cannot be opened or
  // the lock is refused, and whatever `body` throws; the lock is released and
  // the file closed on every path.
  static void withAuthorityLock(const std::filesystem::path& base, bool wait, const std::function<void()>& body);
};

}  // namespace quillix
