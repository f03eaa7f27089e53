// The work folders killed checkpoints leave behind. Each holds the learned
// words in plain text and nothing else ever removes it but a personal data
// reset, so the next checkpoint does.
#include <string>

#include "app/coordination/local_learning_coordinator.h"
#include "platform/encoding/uuid.h"
#include "platform/files/file_lock.h"
#include "platform/files/folders.h"

namespace quillix {

namespace fs = std::filesystem;

namespace {

bool isCheckpointFolder(const fs::path& base, const fs::path& entry) {
  constexpr std::string_view prefix = "Checkpoint-";
  const std::string name = entry.filename().string();
  if (!name.starts_with(prefix)) return false;
  try {
    return LocalLearningCoordinator::checkpointFolder(base, encoding::Uuid::parse(name.substr(prefix.size()))) == entry;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

void LocalLearningCoordinator::removeAbandonedCheckpointFolders(const std::optional<NativePhaseStamp>& recorded) const {
  std::error_code error;
  std::vector<fs::path> abandoned;
  for (fs::directory_iterator it(base_, error), end; !error && it != end; it.increment(error)) {
    const fs::path& entry = it->path();
    if (!isCheckpointFolder(base_, entry)) continue;
    if (recorded && entry == checkpointFolder(base_, recorded->nonce)) continue;
    abandoned.push_back(entry);
  }
  for (const fs::path& folder : abandoned) {
    try {
      // A running checkpoint, here or in another process, holds its folder locked.
      const files::FileLock unused = files::FileLock::tryAcquireFolder(folder);
      files::removeItem(folder);
    } catch (const std::exception&) {
      // Held, or gone meanwhile: left for the next checkpoint.
    }
  }
}

}  // namespace quillix
