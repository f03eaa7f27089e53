#include "app/desktopclipboard/live/apple_clipboard_live_storage.h"

#include "app/coordination/local_learning_coordinator.h"
#include "app/desktopclipboard/live/clipboard_live_grant_keys.h"
#include "kit/clipboard/live/clipboard_live_error.h"
#include "kit/identity/identity_store_error.h"
#include "kit/identity/keychain_identity_store.h"
#include "platform/bundle/info_plist.h"
#include "platform/failure.h"
#include "platform/paths/paths.h"

namespace quillix::AppleClipboardLiveStorage {
namespace {

constexpr std::size_t keySize = 32;

crypto::SymmetricKey keyOf(const Bytes& bytes) {
  if (bytes.size() != keySize) fail(IdentityStoreError::corrupt);
  return crypto::SymmetricKey(bytes);
}

std::filesystem::path requireSharedDirectory() {
  const auto shared = LocalLearningCoordinator::sharedDirectory();
  if (!shared) fail(ClipboardLiveError::unavailable);
  return *shared;
}

// The keyboard extension never manages the grant: it has no say in it.
bool inKeyboardExtension() {
  const auto bundle = paths::bundle();
  if (!bundle) return false;
  const auto identifier = bundle::InfoPlist::ofBundle(*bundle).string("CFBundleIdentifier");
  return identifier && identifier->ends_with(".keyboard");
}

}  // namespace

crypto::SymmetricKey secret(const std::string& account, bool create) {
  KeychainIdentityStore item(account, false);
  if (const auto stored = item.read()) return keyOf(*stored);
  if (!create) fail(IdentityStoreError::absent);
  crypto::SymmetricKey key = crypto::SymmetricKey::random(keySize * 8);
  try {
    item.insert(key.bytes());
  } catch (const Failure<IdentityStoreError>& failure) {
    if (failure.error() != IdentityStoreError::alreadyExists) throw;
    // Another process made the key first: everyone uses that one.
    return secret(account, false);
  }
  return key;
}

ClipboardLiveStore store(bool createKey) {
  const std::filesystem::path shared = requireSharedDirectory();
  return ClipboardLiveStore(shared, secret(cacheAccount, createKey));
}

AppleClipboardLiveManagement management(bool needsStore) {
  if (inKeyboardExtension()) fail(ClipboardLiveError::unavailable);
  const std::filesystem::path shared = requireSharedDirectory();
  std::optional<ClipboardLiveStore> liveStore;
  if (needsStore) liveStore.emplace(store(true));
  return AppleClipboardLiveManagement{std::move(liveStore), shared, paths::storageFolder() / "ClipboardLiveMain",
                                      secret(revocationsAccount, true), defaults::Defaults::appGroup()};
}

void fence(const std::optional<defaults::Defaults>& preferences) {
  if (!preferences) return;
  try {
    clipboardLiveGrantKeys::clear(*preferences);
  } catch (...) {
    // A fence must never stop the departure that raises it.
  }
}

void fence() { fence(defaults::Defaults::appGroup()); }

}  // namespace quillix::AppleClipboardLiveStorage
