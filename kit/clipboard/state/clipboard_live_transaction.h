#pragma once

// The one transaction of the live state store, for the files that define
// its operations.

#include <optional>
#include <type_traits>
#include <string>
#include <string_view>

#include "kit/clipboard/live/clipboard_live_error.h"
#include "kit/clipboard/state/clipboard_live_store.h"
#include "platform/crypto/aead.h"
#include "platform/failure.h"
#include "platform/files/file_error.h"
#include "platform/files/file_io.h"
#include "platform/files/file_lock.h"
#include "platform/files/folders.h"
#include "platform/json/json.h"

namespace quillix {
namespace clipboardLive {

inline constexpr std::string_view stateFileName = "clipboard-live-state-v1.enc";
inline constexpr std::string_view lockFileName = "clipboard-live-state-v1.lock";
inline constexpr std::string_view stateAdditionalData("Quillix/clipboard-live-local-state/v1\0", 38);
// A sealed file is its JSON with a nonce and a tag around it: every state
// written must stay within what is read back.
inline constexpr std::size_t largestStateJson =
    ClipboardLiveStore::largestFile - crypto::kAeadNonceSize - crypto::kAeadTagSize;

// The stored state, absent when there is no file.
std::optional<ClipboardLiveSnapshot> loadState(const std::filesystem::path& file, const crypto::SymmetricKey& key);
// Seals and replaces the file whole; nothing is written when `json` is too long.
void saveState(const std::filesystem::path& file, const crypto::SymmetricKey& key, std::string_view json);

files::FileLock lockState(const std::filesystem::path& folder);

inline void dropExpiredPending(ClipboardLiveSnapshot& state, std::uint64_t now) {
  std::erase_if(state.pending, [&](const auto& item) { return item.envelope().expiresAt <= now; });
}
inline void dropExpiredCompat(ClipboardLiveSnapshot& state, std::uint64_t now) {
  std::erase_if(state.compat, [&](const auto& copy) { return copy.expiresAt <= now; });
}

}  // namespace clipboardLive

// The state loaded under the lock, the step run on it, and the result
// written back only when the step succeeded and changed it.
template <typename Step>
auto ClipboardLiveStore::transaction(Step&& step) const {
  if (key_.bitCount() != 256) fail(ClipboardLiveError::invalid);
  files::createPrivateFolder(folder_);
  const files::FileLock lock = clipboardLive::lockState(folder_);
  const auto file = folder_ / clipboardLive::stateFileName;
  std::optional<ClipboardLiveSnapshot> state = clipboardLive::loadState(file, key_);
  const bool present = state.has_value();
  const std::optional<std::string> reference =
      state ? std::optional<std::string>(json::write(state->toJson())) : std::nullopt;

  // Every way out of the step is its result; only the commit below differs.
  auto commit = [&] {
    if (!state) {
      if (present) files::removeItem(file);
      return;
    }
    const std::string json = json::write(state->toJson());
    if (json.size() > clipboardLive::largestStateJson) fail(ClipboardLiveError::quota);
    if (reference && *reference == json) return;
    clipboardLive::saveState(file, key_, json);
  };
  if constexpr (std::is_void_v<decltype(step(state))>) {
    step(state);
    commit();
  } else {
    auto result = step(state);
    commit();
    return result;
  }
}

}  // namespace quillix
