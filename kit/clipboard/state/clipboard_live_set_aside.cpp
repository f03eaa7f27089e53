#include "kit/clipboard/state/clipboard_live_store.h"
#include "kit/clipboard/state/clipboard_live_transaction.h"
#include "kit/clipboard/state/unreadable_file.h"

namespace quillix {

std::optional<ClipboardLiveSnapshot> ClipboardLiveStore::managementSnapshotSettingAsideDamage() const {
  if (key_.bitCount() != 256) fail(ClipboardLiveError::invalid);
  files::createPrivateFolder(folder_);
  const files::FileLock lock = clipboardLive::lockState(folder_);
  const auto file = folder_ / clipboardLive::stateFileName;
  std::optional<ClipboardLiveSnapshot> state;
  clipboardLiveFiles::readOrSetAside(file, [&] { state = clipboardLive::loadState(file, key_); });
  return state;
}

}  // namespace quillix
