#pragma once

#include <filesystem>

#include "platform/files/unique_fd.h"

namespace quillix::files {

// An exclusive advisory lock on a lock file beside the data it guards, held
// for the lifetime of the object. The file is opened read-write, created 0600,
// never through a symbolic link, closed on exec; it stays on disk afterwards.
class FileLock {
 public:
  // Fails with `busy` at once when the file cannot be opened or another open
  // of it (in this or another process) holds the lock.
  static FileLock tryAcquire(const std::filesystem::path& path);
  // Waits while another holds the lock; `busy` when the file cannot be opened.
  static FileLock acquire(const std::filesystem::path& path);
  // The same lock on a folder itself, for work folders that say by it that
  // their work still runs; `busy` when it is held or is no real folder.
  static FileLock tryAcquireFolder(const std::filesystem::path& folder);
  // Makes `folder` (0700) already locked: it is made and locked under a
  // hidden name and then renamed, so nobody ever finds it unlocked there.
  static FileLock createLockedFolder(const std::filesystem::path& folder);

  FileLock(FileLock&&) noexcept = default;
  FileLock& operator=(FileLock&&) noexcept = default;
  ~FileLock();

 private:
  explicit FileLock(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;
};

}  // namespace quillix::files
