#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "app/archivecapture/activity_archive_delegate_keys.h"
#include "app/archivecapture/activity_archive_location.h"
#include "app/archivecapture/live_activity_archive_capture.h"
#include "kit/archive/activity_error.h"
#include "kit/archive/queue/foreign_queue_file.h"
#include "kit/learning/text/uuid_text.h"
#include "platform/files/file_error.h"

namespace quillix {
namespace {

namespace fs = std::filesystem;

// The entry itself, never what a link points to; none when nothing is there.
std::optional<struct stat> entryStatus(const fs::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) == 0) return status;
  if (errno == ENOENT) return std::nullopt;
  fail(files::FileError::ioFailure);
}

// A folder that is a symbolic link is refused: nothing behind it is touched.
bool isFolder(const struct stat& status) {
  if (S_ISLNK(status.st_mode)) fail(ActivityError::storageFailure);
  return S_ISDIR(status.st_mode);
}

std::vector<std::string> namesIn(const fs::path& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) fail(files::FileError::ioFailure);
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  const int error = errno;
  ::closedir(dir);
  if (error != 0) fail(files::FileError::ioFailure);
  return names;
}

void removeFileIfThere(const fs::path& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) fail(files::FileError::ioFailure);
}

// Empties the device's queue in place. A file the queue disowns (another
// group's or device's, or no database of this layout) cannot be emptied and
// is archive data all the same, so it goes with its journals.
void purgeQueue(const fs::path& deviceFolder, const encoding::Uuid& group, const encoding::Uuid& device) {
  const fs::path file = deviceFolder / "events.sqlite";
  if (!entryStatus(file)) return;
  std::optional<ActivityLocalEventQueue> queue;
  try {
    queue.emplace(file, group, device);
  } catch (const ForeignQueueFileFailure&) {
    for (const char* suffix : {"", "-wal", "-shm"}) removeFileIfThere(file.string() + suffix);
    return;
  }
  queue->purgeForConfirmedDeparture();
}

void purgeGroup(const fs::path& groupFolder, const encoding::Uuid& group) {
  for (const std::string& name : namesIn(groupFolder)) {
    if (!isUuidText(name)) continue;
    const fs::path deviceFolder = groupFolder / name;
    const std::optional<struct stat> status = entryStatus(deviceFolder);
    if (!status || !isFolder(*status)) continue;
    purgeQueue(deviceFolder, group, encoding::Uuid::parse(name));
  }
}

}  // namespace

void ActivityArchiveLocation::purgeForConfirmedDeparture(const fs::path& root) {
  LiveActivityArchiveCapture::shared().stop();
  const fs::path archive = root / "ActivityArchive";
  // Keys may outlive their folder: they go in every case.
  if (const std::optional<struct stat> status = entryStatus(archive)) {
    if (!isFolder(*status)) fail(files::FileError::notRegularFile);
    for (const std::string& name : namesIn(archive)) {
      // The connection file and stray entries are passed over.
      if (!isUuidText(name)) continue;
      const fs::path groupFolder = archive / name;
      const std::optional<struct stat> entry = entryStatus(groupFolder);
      if (!entry || !isFolder(*entry)) continue;
      purgeGroup(groupFolder, encoding::Uuid::parse(name));
    }
    removeFileIfThere(archive / "connection-v1.json");
  }
  ActivityArchiveDelegateKeys::removeAllForConfirmedDeparture();
}

}  // namespace quillix
