#include "platform/files/folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/files/file_error.h"
#include "platform/files/link_safe_path.h"
#include "platform/files/unique_fd.h"

namespace quillix::files {
namespace {

// Empties the folder open at `fd`, descending only into real folders.
void removeContents(int fd) {
  int listing = ::dup(fd);
  if (listing < 0) fail(FileError::ioFailure);
  DIR* dir = ::fdopendir(listing);
  if (dir == nullptr) {
    ::close(listing);
    fail(FileError::ioFailure);
  }
  std::vector<std::string> names;
  while (dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  for (const std::string& name : names) {
    struct stat status {};
    if (::fstatat(fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;
      fail(FileError::ioFailure);
    }
    if (S_ISDIR(status.st_mode)) {
      UniqueFd child(::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!child) fail(FileError::ioFailure);
      removeContents(child.get());
    }
    if (::unlinkat(fd, name.c_str(), S_ISDIR(status.st_mode) ? AT_REMOVEDIR : 0) != 0 && errno != ENOENT) {
      fail(FileError::ioFailure);
    }
  }
}

}  // namespace

void createPrivateFolder(const std::filesystem::path& given) {
  const std::filesystem::path folder = withoutTrailingSeparators(given);
  std::filesystem::path prefix;
  for (const std::filesystem::path& part : folder) {
    prefix /= part;
    if (::mkdir(prefix.c_str(), 0700) == 0) {
      if (::chmod(prefix.c_str(), 0700) != 0) fail(FileError::ioFailure);
    } else if (errno != EEXIST) {
      fail(FileError::ioFailure);
    }
  }
  struct stat status {};
  if (::lstat(folder.c_str(), &status) != 0) fail(FileError::ioFailure);
  if (S_ISLNK(status.st_mode)) fail(FileError::symbolicLink);
  if (!S_ISDIR(status.st_mode)) fail(FileError::notRegularFile);
  if ((status.st_mode & 07777) != 0700 && ::chmod(folder.c_str(), 0700) != 0) fail(FileError::ioFailure);
}

void makeTreePrivate(const std::filesystem::path& folder) {
  const auto setMode = [](const std::filesystem::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
      if (errno == ENOENT) return;
      fail(FileError::ioFailure);
    }
    const mode_t wanted = S_ISDIR(status.st_mode) ? 0700 : S_ISREG(status.st_mode) ? 0600 : status.st_mode & 07777;
    if ((status.st_mode & 07777) == wanted) return;
    if (::fchmodat(AT_FDCWD, path.c_str(), wanted, AT_SYMLINK_NOFOLLOW) != 0 && errno != ENOENT) {
      fail(FileError::ioFailure);
    }
  };
  setMode(folder);
  std::error_code error;
  for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    setMode(it->path());
  }
  if (error && error != std::errc::no_such_file_or_directory) fail(FileError::ioFailure);
}

bool removeItem(const std::filesystem::path& given) {
  const std::filesystem::path path = withoutTrailingSeparators(given);
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) {
    if (errno == ENOENT) return false;
    fail(FileError::ioFailure);
  }
  if (!S_ISDIR(status.st_mode)) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) fail(FileError::ioFailure);
    return true;
  }
  {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) fail(FileError::ioFailure);
    removeContents(fd.get());
  }
  if (::rmdir(path.c_str()) != 0 && errno != ENOENT) fail(FileError::ioFailure);
  return true;
}

}  // namespace quillix::files
