#pragma once

#include <string_view>

#include "platform/defaults/defaults.h"

namespace quillix::clipboardLiveGrantKeys {

// Keys of the app group's defaults through which the processes learn the
// state of the live clipboard grant.
inline constexpr std::string_view readyScope = "clipboard-live-ready-scope";
inline constexpr std::string_view grantGeneration = "clipboard-live-grant-generation";
inline constexpr std::string_view authorityBlockedGeneration = "clipboard-live-authority-blocked-generation";
inline constexpr std::string_view needsRefresh = "clipboard-live-needs-refresh";
inline constexpr std::string_view cacheGeneration = "clipboard-live-cache-generation";

// Removes the grant's keys one at a time, then sets a new cache generation.
void clear(defaults::Defaults preferences);
// A fresh random cache generation.
void renewCacheGeneration(defaults::Defaults preferences);

}  // namespace quillix::clipboardLiveGrantKeys
