#include "platform/files/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include <cerrno>

#include "platform/failure.h"
#include "platform/files/file_error.h"
#include "platform/files/folders.h"

namespace quillix::files {
namespace {

UniqueFd openLockFile(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) fail(FileError::busy);
  return fd;
}

void lock(int fd, int operation) {
  while (::flock(fd, operation) != 0) {
    if (errno != EINTR) fail(FileError::busy);
  }
}

}  // namespace

FileLock::~FileLock() {
  if (fd_) ::flock(fd_.get(), LOCK_UN);
}

FileLock FileLock::tryAcquire(const std::filesystem::path& path) {
  UniqueFd fd = openLockFile(path);
  lock(fd.get(), LOCK_EX | LOCK_NB);
  return FileLock(std::move(fd));
}

FileLock FileLock::tryAcquireFolder(const std::filesystem::path& folder) {
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) fail(FileError::busy);
  lock(fd.get(), LOCK_EX | LOCK_NB);
  return FileLock(std::move(fd));
}

FileLock FileLock::createLockedFolder(const std::filesystem::path& folder) {
  const std::filesystem::path hidden =
      folder.parent_path() / ("." + folder.filename().string() + ".new-" + std::to_string(::getpid()));
  createPrivateFolder(hidden);
  FileLock held = tryAcquireFolder(hidden);
  if (::rename(hidden.c_str(), folder.c_str()) != 0) {
    ::rmdir(hidden.c_str());
    fail(FileError::ioFailure);
  }
  return held;
}

FileLock FileLock::acquire(const std::filesystem::path& path) {
  UniqueFd fd = openLockFile(path);
  lock(fd.get(), LOCK_EX);
  return FileLock(std::move(fd));
}

}  // namespace quillix::files
