// The store's operations on the outgoing queue and the poll lease.

#include "kit/clipboard/state/clipboard_live_store.h"

#include <algorithm>

#include "kit/clipboard/live/clipboard_live_envelope.h"
#include "kit/clipboard/state/clipboard_live_transaction.h"
#include "platform/crypto/ed25519.h"
#include "platform/crypto/sha256.h"

namespace quillix {
namespace {

// The state of `scope`, else stale.
ClipboardLiveSnapshot& stateOf(std::optional<ClipboardLiveSnapshot>& state, std::string_view scope) {
  if (!state || state->configuration.scope() != scope) fail(ClipboardLiveError::stale);
  return *state;
}

// Held only while `now` lies before its end and the end no further than one
// lease ahead: a lease taken under a clock that was then set back lapses.
bool leaseHeld(const ClipboardLiveSnapshot& state, std::uint64_t now) {
  return state.lease && state.leaseUntil && now < *state.leaseUntil &&
         *state.leaseUntil - now <= ClipboardLiveStore::leaseLength;
}

}  // namespace

encoding::Uuid ClipboardLiveStore::enqueue(std::string_view text, std::string_view scope, std::int64_t version,
                                           std::uint64_t now) const {
  return transaction([&](std::optional<ClipboardLiveSnapshot>& stored) {
    ClipboardLiveSnapshot& state = stateOf(stored, scope);
    const ClipboardLiveConfiguration& configuration = state.configuration;
    configuration.validate(now);
    const Bytes digest = crypto::sha256(viewOf(text));
    if (state.lastLocalVersion == version && state.lastLocalDigest == digest && state.lastLocalEvent) {
      return *state.lastLocalEvent;
    }
    clipboardLive::dropExpiredPending(state, now);
    clipboardLive::dropExpiredCompat(state, now);
    if (state.pending.size() >= mostPending) fail(ClipboardLiveError::quota);

    const ClipboardLiveSenderKeys& own = configuration.ownKeys();
    const auto delegate = crypto::Ed25519PrivateKey::fromSeed(configuration.delegatePrivate());
    const encoding::Uuid event = encoding::Uuid::random();
    ClipboardLiveEnvelope envelope =
        ClipboardLiveEnvelope::seal(text, own, configuration.certificate(), delegate, event, now);
    state.lastLocalVersion = version;
    state.lastLocalDigest = digest;
    state.lastLocalEvent = event;
    state.compat.push_back({event, envelope.sender, std::string(text), envelope.expiresAt, std::nullopt});
    state.pending.emplace_back(std::move(envelope));
    keepNewestClips(state.compat, mostCompat, largestCompat);
    ++state.revision;
    return event;
  });
}

std::optional<ClipboardLiveSnapshot> ClipboardLiveStore::claim(std::string_view scope, std::uint64_t now) const {
  return transaction([&](std::optional<ClipboardLiveSnapshot>& stored) -> std::optional<ClipboardLiveSnapshot> {
    ClipboardLiveSnapshot& state = stateOf(stored, scope);
    state.configuration.validate(now);
    if (leaseHeld(state, now)) return std::nullopt;
    clipboardLive::dropExpiredPending(state, now);
    state.lease = encoding::Uuid::random();
    state.leaseUntil = now + leaseLength;
    return state;
  });
}

void ClipboardLiveStore::release(const encoding::Uuid& lease, std::string_view scope) const {
  transaction([&](std::optional<ClipboardLiveSnapshot>& state) {
    if (!state || state->configuration.scope() != scope || state->lease != lease) return;
    state->lease.reset();
    state->leaseUntil.reset();
  });
}

void ClipboardLiveStore::acknowledgeCompatibility(const encoding::Uuid& id, std::string_view scope) const {
  transaction([&](std::optional<ClipboardLiveSnapshot>& stored) {
    std::erase_if(stateOf(stored, scope).compat, [&](const ReceivedClipboard& copy) { return copy.id == id; });
  });
}

void ClipboardLiveStore::quarantineRejectedPending(std::string_view scope, const encoding::Uuid& generation) const {
  transaction([&](std::optional<ClipboardLiveSnapshot>& stored) {
    ClipboardLiveSnapshot& state = stateOf(stored, scope);
    if (state.configuration.certificate().generation != generation) fail(ClipboardLiveError::stale);
    state.failed.insert(state.failed.end(), state.pending.begin(), state.pending.end());
    if (state.failed.size() > mostFailed) {
      state.failed.erase(state.failed.begin(), state.failed.end() - static_cast<std::ptrdiff_t>(mostFailed));
    }
    state.pending.clear();
    state.lease.reset();
    state.leaseUntil.reset();
    ++state.revision;
  });
}

}  // namespace quillix
