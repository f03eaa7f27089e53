#pragma once

namespace quillix::notify {

enum class NotifyError {
  // A cross-process name that is not 1 to 255 bytes of letters, digits,
  // ".", "_" and "-", or that starts with ".".
  invalidName,
  // The notification folder could not be watched.
  watchFailed,
};

}  // namespace quillix::notify
