#pragma once

#include <filesystem>
#include <string_view>

namespace quillix::notify {

// Fails with `invalidName` unless `name` may name a cross-process notification.
void requireCrossProcessName(std::string_view name);

// Where cross-process notifications are posted: runtime folder + "notifications".
std::filesystem::path notificationFolder();

}  // namespace quillix::notify
