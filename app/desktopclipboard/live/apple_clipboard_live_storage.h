#pragma once

#include <optional>
#include <string>

#include "app/desktopclipboard/live/apple_clipboard_live_management.h"
#include "kit/clipboard/state/clipboard_live_store.h"
#include "platform/clock/clock.h"
#include "platform/crypto/symmetric_key.h"
#include "platform/defaults/defaults.h"

namespace quillix::AppleClipboardLiveStorage {

inline constexpr const char* cacheAccount = "clipboard-live-cache";
inline constexpr const char* revocationsAccount = "clipboard-live-revocations";

// The live store over the shared directory with the key of the account
// "clipboard-live-cache", made only with `createKey`. Failures:
// ClipboardLiveError unavailable without a shared directory,
// IdentityStoreError absent without a key it may not make, and the
// keychain's errors.
ClipboardLiveStore store(bool createKey);

// The 32-byte key of a keychain item of the ".sync" service: `corrupt` for
// an item of another length, `absent` when missing and not to be made; a new
// random key when it may be made, or the one another process made first.
crypto::SymmetricKey secret(const std::string& account, bool create);

// The management value: unavailable in a keyboard extension or without a
// shared directory; with `needsStore` the store and its key are made; the
// journal's key is made when missing.
AppleClipboardLiveManagement management(bool needsStore);

// Clears the grant's keys from the app group's suite and sets a new cache
// generation; never fails.
void fence();
// The same on a given suite; nothing without one.
void fence(const std::optional<defaults::Defaults>& preferences);

// Sends the first two journalled revocations that can be sent now and
// removes each that the service accepted. Blocks until done; never throws.
// One run at a time per process: a run started while another runs returns
// at once. Freshness is judged by `clock`.
void sendPendingRevocations(const Clock& clock = Clock::system());

}  // namespace quillix::AppleClipboardLiveStorage
