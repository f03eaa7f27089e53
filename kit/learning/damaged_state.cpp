#include "kit/learning/damaged_state.h"

#include <cstdio>
#include <string>

#include "kit/learning/input_data_error.h"
#include "platform/encoding/encoding_error.h"
#include "platform/failure.h"
#include "platform/files/file_error.h"
#include "platform/json/json_error.h"
#include "platform/log/logger.h"

namespace quillix {

bool isDamagedState(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const Failure<InputDataError>& failure) {
    return failure.error() == InputDataError::invalidRecord;
  } catch (const Failure<json::JsonError>&) {
    return true;
  } catch (const Failure<encoding::EncodingError>&) {
    return true;
  } catch (...) {
    return false;
  }
}

void setAsideDamagedState(const std::filesystem::path& file, const std::filesystem::path& aside) {
  // rename never follows a link and replaces what was set aside before.
  if (std::rename(file.c_str(), aside.c_str()) != 0) fail(files::FileError::ioFailure);
  logging::Logger(QUILLIX_APP_ID_PREFIX ".learning", "recovery")
      .write(logging::LogLevel::error, "A damaged learning file was set aside as " + aside.filename().string() +
                                           "; learning goes on from what is intact.");
}

}  // namespace quillix
