#pragma once

#include <string_view>

namespace quillix::entry {

inline constexpr std::string_view bundleIdentifier = QUILLIX_APP_ID_PREFIX ".inputmethod.Quillix";
inline constexpr std::string_view defaultConnectionName = "Quillix_1_Connection";
inline constexpr std::string_view displayName = "墨舟输入法";
inline constexpr std::string_view reopenNotification = QUILLIX_APP_ID_PREFIX ".reopen";

}  // namespace quillix::entry
