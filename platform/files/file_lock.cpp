#include "platform/files/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

#include "platform/failure.h"
#include "platform/files/file_error.h"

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

FileLock FileLock::acquire(const std::filesystem::path& path) {
  UniqueFd fd = openLockFile(path);
  lock(fd.get(), LOCK_EX);
  return FileLock(std::move(fd));
}

}  // namespace quillix::files
