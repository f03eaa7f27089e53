#include "platform/notify/notification_name.h"

#include <algorithm>

#include "platform/failure.h"
#include "platform/notify/notify_error.h"
#include "platform/paths/paths.h"

namespace quillix::notify {

void requireCrossProcessName(std::string_view name) {
  auto allowed = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
  };
  // The name becomes a file name: no separators, no "." or "..", no hidden
  // (temporary) files.
  if (name.empty() || name.size() > 255 || name.front() == '.' || !std::all_of(name.begin(), name.end(), allowed)) {
    fail(NotifyError::invalidName);
  }
}

std::filesystem::path notificationFolder() { return paths::runtimeFolder() / "notifications"; }

}  // namespace quillix::notify
