#include "app/coordination/reset/personal_data_deletion.h"

#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "kit/learning/input_data_error.h"
#include "kit/learning/publication/personal_data_epoch.h"
#include "kit/learning/text/uuid_text.h"
#include "platform/failure.h"
#include "platform/files/file_error.h"
#include "platform/files/file_io.h"
#include "platform/files/folders.h"
#include "platform/paths/paths.h"

namespace quillix::personal_data {
namespace {

namespace fs = std::filesystem;

// The entry's own status (a link is described, not followed), or nothing
// when there is no entry.
std::optional<struct stat> statusOf(const fs::path& entry) {
  struct stat status {};
  if (::lstat(entry.c_str(), &status) == 0) return status;
  if (errno == ENOENT) return std::nullopt;
  fail(files::FileError::ioFailure);
}

// The names in a folder; a folder that cannot be listed is an error, never
// an empty listing, so that a deletion that did not happen is not taken
// for one that did.
std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  fs::directory_iterator it(folder, error);
  for (; !error && it != fs::directory_iterator(); it.increment(error)) names.push_back(it->path().filename());
  if (error) fail(files::FileError::ioFailure);
  return names;
}

bool isCheckpointName(std::string_view name) {
  return name.starts_with(checkpointPrefix) && isUuidText(name.substr(checkpointPrefix.size()));
}

void emptySharedFolder(const fs::path& folder, std::string_view epoch) {
  std::optional<struct stat> status = statusOf(folder);
  if (status && S_ISLNK(status->st_mode)) fail(InputDataError::invalidRecord);
  if (status && S_ISDIR(status->st_mode)) {
    for (const std::string& name : namesIn(folder)) {
      const fs::path entry = folder / name;
      if (name == PersonalDataEpoch::fileName) {
        std::optional<struct stat> kept = statusOf(entry);
        if (kept && S_ISREG(kept->st_mode)) continue;
      }
      files::removeItem(entry);
    }
  } else if (status) {
    files::removeItem(folder);
  }
  files::createPrivateFolder(folder);
  files::writeAtomically(folder / PersonalDataEpoch::fileName, viewOf(epoch));
}

}  // namespace

void remove(const fs::path& entry) {
  std::optional<struct stat> status = statusOf(entry);
  if (!status) return;
  if (S_ISLNK(status->st_mode)) fail(InputDataError::invalidRecord);
  // Should the entry turn into a link after the look, it is at most removed.
  files::removeItem(entry);
}

void removeLocalEntries(const fs::path& base, std::string_view epoch) {
  for (std::string_view name : localEntries) {
    if (name == "Shared") {
      emptySharedFolder(paths::userFolder(base / name), epoch);
    } else {
      personal_data::remove(base / name);
    }
  }
  for (const std::string& name : namesIn(base)) {
    if (isCheckpointName(name)) personal_data::remove(base / name);
  }
}

void removeSharedData(const fs::path& folder, const std::function<void(const fs::path&)>& purgeArchive) {
  purgeArchive(folder);
  for (std::string_view name : sharedEntries) personal_data::remove(folder / name);
}

}  // namespace quillix::personal_data
