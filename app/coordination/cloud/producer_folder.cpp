#include "app/coordination/cloud/producer_folder.h"

#include <algorithm>

#include "app/coordination/cloud/apple_cloud_producer_snapshot.h"
#include "app/coordination/learning_lock.h"
#include "kit/learning/input_data_error.h"
#include "platform/failure.h"
#include "platform/files/file_error.h"
#include "platform/files/file_io.h"

namespace quillix {

namespace fs = std::filesystem;

std::optional<Bytes> readUnlinkedFile(const fs::path& path, std::size_t cap) {
  try {
    return files::read(path, cap);
  } catch (const Failure<files::FileError>& failure) {
    switch (failure.error()) {
      case files::FileError::notFound:
        return std::nullopt;
      case files::FileError::oversized:
        fail(InputDataError::oversized);
      case files::FileError::symbolicLink:
      case files::FileError::notRegularFile:
        fail(InputDataError::invalidRecord);
      default:
        throw;
    }
  }
}

namespace {

template <typename Each>
void forEachProducerFile(const fs::path& folder, Each each) {
  for (const fs::directory_entry& item : fs::directory_iterator(folder)) {
    if (item.path().extension() == ".json") each(item.path());
  }
}

}  // namespace

std::vector<fs::path> listProducerFiles(const fs::path& folder, std::size_t limit) {
  std::vector<fs::path> found;
  forEachProducerFile(folder, [&](const fs::path& path) { found.push_back(path); });
  if (found.size() > limit) fail(InputDataError::oversized);
  std::sort(found.begin(), found.end(),
            [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
  return found;
}

std::size_t countProducerFiles(const fs::path& folder) {
  std::size_t count = 0;
  forEachProducerFile(folder, [&](const fs::path&) { ++count; });
  return count;
}

files::FileLock takeProducerLock(const fs::path& folder) {
  return takeLearningLock(folder / AppleCloudProducerSnapshot::lockFileName);
}

}  // namespace quillix
