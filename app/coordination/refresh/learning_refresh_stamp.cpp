#include "app/coordination/refresh/learning_refresh_stamp.h"

#include "kit/learning/input_data_error.h"
#include "platform/failure.h"
#include "platform/files/file_version.h"

namespace quillix {

LearningRefreshStamp LearningRefreshStamp::read(const std::filesystem::path& file) {
  const files::FileVersion version = files::versionOf(file);
  if (!version.exists) return {};
  if (!version.regularFile) fail(InputDataError::invalidRecord);
  return {true, version.size, version.inode, Modified{version.modifiedSeconds, version.modifiedNanoseconds}};
}

}  // namespace quillix
