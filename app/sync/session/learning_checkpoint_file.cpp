#include "app/sync/session/learning_checkpoint_file.h"

#include <string>

#include "kit/learning/input_data_error.h"
#include "platform/failure.h"
#include "platform/files/file_error.h"
#include "platform/files/file_io.h"
#include "platform/files/link_aside.h"
#include "platform/json/json.h"

namespace quillix::sync {

void LearningCheckpointFile::load(std::optional<LearningDeltaCheckpoint>& held) const {
  // Never read through: set aside, it is no checkpoint of ours.
  if (files::setAsideLink(path)) {
    held.reset();
    return;
  }
  if (!std::filesystem::exists(path)) return;
  Bytes bytes;
  try {
    bytes = files::read(path, kLimit);
  } catch (const Failure<files::FileError>& failure) {
    // A file over the limit is no checkpoint of ours.
    if (failure.error() == files::FileError::oversized) return;
    throw;
  }
  try {
    held = LearningDeltaCheckpoint::decode(bytes);
  } catch (const std::exception&) {
    held.reset();
  }
}

void LearningCheckpointFile::write(const LearningDeltaCheckpoint& checkpoint) const {
  const std::string encoded = json::write(checkpoint.toJson());
  if (encoded.size() > kLimit) fail(InputDataError::oversized);
  files::writeAtomically(path, viewOf(encoded));
}

}  // namespace quillix::sync
