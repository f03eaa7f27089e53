#include "kit/clipboard/state/clipboard_live_store.h"

#include <algorithm>
#include <utility>

#include "kit/clipboard/state/clipboard_live_transaction.h"

namespace quillix {
namespace clipboardLive {

std::optional<ClipboardLiveSnapshot> loadState(const std::filesystem::path& file, const crypto::SymmetricKey& key) {
  Bytes box;
  try {
    box = files::read(file, ClipboardLiveStore::largestFile);
  } catch (const Failure<files::FileError>& failure) {
    if (failure.error() == files::FileError::notFound) return std::nullopt;
    if (failure.error() == files::FileError::oversized) fail(ClipboardLiveError::quota);
    throw;
  }
  const Bytes json = crypto::chaChaPoly::open(key, box, viewOf(stateAdditionalData));
  return ClipboardLiveSnapshot::fromJson(json::parse(json));
}

void saveState(const std::filesystem::path& file, const crypto::SymmetricKey& key, std::string_view json) {
  // The temporary file is 0600 from its creation, so the state has its mode
  // before it is in place and nothing can fail after the rename.
  files::writeAtomically(file, crypto::chaChaPoly::seal(key, viewOf(json), viewOf(stateAdditionalData)));
}

files::FileLock lockState(const std::filesystem::path& folder) {
  try {
    return files::FileLock::tryAcquire(folder / lockFileName);
  } catch (const Failure<files::FileError>&) {
    fail(ClipboardLiveError::busy);
  }
}

}  // namespace clipboardLive

ClipboardLiveStore::ClipboardLiveStore(std::filesystem::path directory, crypto::SymmetricKey key)
    : folder_(std::move(directory)), key_(std::move(key)) {}

std::optional<ClipboardLiveSnapshot> ClipboardLiveStore::managementSnapshot() const {
  return transaction([](const std::optional<ClipboardLiveSnapshot>& state) { return state; });
}

std::optional<ClipboardLiveSnapshot> ClipboardLiveStore::snapshot(std::optional<std::string_view> scope,
                                                                  std::uint64_t now) const {
  return transaction([&](const std::optional<ClipboardLiveSnapshot>& state) {
    if (!state) return state;
    if (scope && *scope != state->configuration.scope()) fail(ClipboardLiveError::stale);
    state->configuration.validate(now);
    return state;
  });
}

void ClipboardLiveStore::install(const ClipboardLiveConfiguration& configuration, std::uint64_t now) const {
  configuration.validate(now);
  transaction([&](std::optional<ClipboardLiveSnapshot>& state) {
    if (!state || state->configuration.scope() != configuration.scope()) {
      state.emplace(configuration);
      return;
    }
    clipboardLive::dropExpiredPending(*state, now);
    clipboardLive::dropExpiredCompat(*state, now);
    const auto& stored = state->configuration.certificate();
    const auto& next = configuration.certificate();
    if (stored.group != next.group || stored.parent != next.parent || stored.epoch != next.epoch) {
      fail(ClipboardLiveError::stale);
    }
    // Queued clips are sealed under the stored grant: it may only go once
    // none of them can still be published.
    if (stored != next && !state->pending.empty()) fail(ClipboardLiveError::busy);
    state->configuration = configuration;
  });
}

void ClipboardLiveStore::clear() const {
  transaction([](std::optional<ClipboardLiveSnapshot>& state) { state.reset(); });
}

}  // namespace quillix
