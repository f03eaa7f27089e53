#include "kit/learning/publication/personal_data_epoch.h"

#include "kit/learning/input_data_error.h"
#include "platform/failure.h"
#include "platform/files/file_error.h"
#include "platform/files/file_io.h"

namespace quillix {

PersonalDataEpoch::PersonalDataEpoch(const std::filesystem::path& directory)
    : file_(directory / fileName), captured_(read(file_)) {}

std::optional<Bytes> PersonalDataEpoch::read(const std::filesystem::path& file) {
  try {
    return files::read(file, byteLimit);
  } catch (const Failure<files::FileError>&) {
    return std::nullopt;
  }
}

void PersonalDataEpoch::requireCurrent() const {
  if (read(file_) != captured_) fail(InputDataError::invalidRecord);
}

}  // namespace quillix
