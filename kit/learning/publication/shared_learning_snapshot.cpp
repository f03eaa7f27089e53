#include "kit/learning/publication/shared_learning_snapshot.h"

#include <utility>

#include "kit/learning/capacity/learning_capacity_profile.h"
#include "kit/learning/damaged_state.h"
#include "kit/learning/input_data_error.h"
#include "kit/learning/model/learning_model.h"
#include "kit/learning/publication/snapshot_store_error.h"
#include "platform/failure.h"
#include "platform/files/file_error.h"
#include "platform/files/file_io.h"
#include "platform/files/file_lock.h"
#include "platform/files/folders.h"
#include "platform/files/link_aside.h"

namespace quillix {
namespace {

LearningModel validated(ByteView archive) {
  LearningModel model(LearningCapacityProfiles::expanded10000());
  model.merge(archive);
  return model;
}

files::FileLock publicationLock(const std::filesystem::path& path) {
  try {
    return files::FileLock::tryAcquire(path);
  } catch (const Failure<files::FileError>&) {
    fail(SnapshotStoreError::busy);
  }
}

}  // namespace

SharedLearningSnapshot::SharedLearningSnapshot(const std::filesystem::path& directory,
                                               std::function<void()> afterEncode)
    : directory_(directory),
      file_(directory / fileName),
      epoch_(directory),
      afterEncode_(std::move(afterEncode)) {}

std::optional<Bytes> SharedLearningSnapshot::read() const {
  Bytes bytes;
  try {
    bytes = files::read(file_, byteLimit);
  } catch (const Failure<files::FileError>& failure) {
    // Also a file that vanished between a look and the open: nothing to read.
    if (failure.error() == files::FileError::notFound) return std::nullopt;
    if (failure.error() == files::FileError::oversized) fail(InputDataError::oversized);
    throw;
  }
  validated(bytes);
  return bytes;
}

std::optional<Bytes> SharedLearningSnapshot::readOrSetAside() const {
  files::setAsideLink(file_);
  try {
    return read();
  } catch (...) {
    if (!isDamagedState(std::current_exception())) throw;
  }
  setAsideDamagedState(file_, directory_ / invalidFileName);
  return std::nullopt;
}

void SharedLearningSnapshot::publish(ByteView data, const SnapshotPublisher& by) const {
  epoch_.requireCurrent();
  if (by.kind() == SnapshotPublisher::Kind::keyboard && !by.fullAccess()) fail(SnapshotStoreError::fullAccessRequired);
  LearningModel model = validated(data);

  files::createPrivateFolder(directory_);
  files::FileLock lock = publicationLock(directory_ / lockFileName);
  std::optional<Bytes> existing = readOrSetAside();
  if (existing) model.merge(*existing);
  Bytes encoded = model.exported();
  if (afterEncode_) afterEncode_();
  epoch_.requireCurrent();
  if (existing && *existing == encoded) return;
  files::writeAtomically(file_, encoded);
}

}  // namespace quillix
