#include "platform/files/store_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/failure.h"
#include "platform/files/file_error.h"
#include "platform/files/unique_fd.h"

namespace quillix::files {

void preparePrivateStoreFile(const std::filesystem::path& file, bool create) {
  if (create) {
    // Exclusive creation: a file made here is new, so nobody holds a lock on it yet.
    UniqueFd made(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600));
    if (made) {
      if (::fchmod(made.get(), 0600) != 0) fail(FileError::ioFailure);
      return;
    }
    if (errno != EEXIST) fail(errno == ENOENT || errno == ENOTDIR ? FileError::notFound : FileError::ioFailure);
  }
  struct stat status {};
  if (::lstat(file.c_str(), &status) != 0) {
    if (errno == ENOENT && !create) return;
    fail(errno == ENOENT || errno == ENOTDIR ? FileError::notFound : FileError::ioFailure);
  }
  if (S_ISLNK(status.st_mode)) fail(FileError::symbolicLink);
  if (!S_ISREG(status.st_mode)) fail(FileError::notRegularFile);
  if ((status.st_mode & 07777) == 0600) return;
  // Changes the mode through the path without following a link; the C
  // library does it through a path-only descriptor, whose closing drops no lock.
  if (::fchmodat(AT_FDCWD, file.c_str(), 0600, AT_SYMLINK_NOFOLLOW) != 0) {
    fail(errno == EOPNOTSUPP ? FileError::symbolicLink : FileError::ioFailure);
  }
}

}  // namespace quillix::files
