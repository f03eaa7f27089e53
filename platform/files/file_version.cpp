#include "platform/files/file_version.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/failure.h"
#include "platform/files/file_error.h"

namespace quillix::files {

FileVersion versionOf(const std::filesystem::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return FileVersion{};
    fail(FileError::ioFailure);
  }
  return FileVersion{
      .exists = true,
      .regularFile = S_ISREG(status.st_mode),
      .inode = static_cast<std::uint64_t>(status.st_ino),
      .size = static_cast<std::uint64_t>(status.st_size),
      .modifiedSeconds = static_cast<std::int64_t>(status.st_mtim.tv_sec),
      .modifiedNanoseconds = static_cast<std::int64_t>(status.st_mtim.tv_nsec),
  };
}

}  // namespace quillix::files
