#include "app/coordination/capped_read.h"

#include "app/coordination/observation_file_version.h"
#include "kit/learning/input_data_error.h"
#include "platform/failure.h"
#include "platform/files/file_error.h"
#include "platform/files/file_io.h"

namespace quillix {

std::optional<Bytes> readCapped(const std::filesystem::path& file, std::size_t cap) {
  const ObservationFileVersion version = ObservationFileVersion::read(file);
  if (!version.exists) return std::nullopt;
  if (version.size > cap) fail(InputDataError::oversized);
  try {
    return files::read(file, cap);
  } catch (const Failure<files::FileError>& failure) {
    if (failure.error() == files::FileError::notFound) return std::nullopt;
    if (failure.error() == files::FileError::oversized) fail(InputDataError::oversized);
    throw;
  }
}

}  // namespace quillix
