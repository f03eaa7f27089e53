#pragma once

namespace quillix::sync {

enum class SyncSessionError {
  noLiveClipboard,  // this device has no live clipboard store to open
};

}  // namespace quillix::sync
