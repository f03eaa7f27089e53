#include "app/desktopclipboard/live/clipboard_live_grant_keys.h"

#include "platform/encoding/uuid.h"

namespace quillix::clipboardLiveGrantKeys {

void clear(defaults::Defaults preferences) {
  for (std::string_view key : {readyScope, grantGeneration, authorityBlockedGeneration, needsRefresh}) {
    preferences.remove(key);
  }
  renewCacheGeneration(preferences);
}

void renewCacheGeneration(defaults::Defaults preferences) {
  preferences.set(cacheGeneration, encoding::Uuid::random().text());
}

}  // namespace quillix::clipboardLiveGrantKeys
