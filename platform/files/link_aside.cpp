#include "platform/files/link_aside.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/failure.h"
#include "platform/files/file_error.h"
#include "platform/files/link_safe_path.h"
#include "platform/log/logger.h"

namespace quillix::files {

bool setAsideLink(const std::filesystem::path& given) {
  const std::filesystem::path file = withoutTrailingSeparators(given);
  struct stat status {};
  if (::lstat(file.c_str(), &status) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return false;
    fail(FileError::ioFailure);
  }
  if (!S_ISLNK(status.st_mode)) return false;
  const std::filesystem::path aside = file.parent_path() / (file.filename().string() + ".link");
  // rename moves the link, not what it points to.
  if (std::rename(file.c_str(), aside.c_str()) != 0) fail(FileError::ioFailure);
  logging::Logger(QUILLIX_APP_ID_PREFIX ".files", "recovery")
      .write(logging::LogLevel::error, "A symbolic link in the place of " + file.filename().string() +
                                           " was set aside as " + aside.filename().string() +
                                           "; the file is written afresh.");
  return true;
}

}  // namespace quillix::files
