// Folding a batch answer of the clipboard service into the live state.

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "kit/clipboard/live/clipboard_live_canonical.h"
#include "kit/clipboard/live/clipboard_live_envelope.h"
#include "kit/clipboard/state/clipboard_live_store.h"
#include "kit/clipboard/state/clipboard_live_transaction.h"
#include "kit/identity/envelope/secure_envelope.h"
#include "kit/identity/envelope/sync_security_error.h"
#include "platform/crypto/crypto_error.h"
#include "platform/crypto/sha256.h"
#include "platform/json/json_error.h"

namespace quillix {
namespace {

// A served item, opened: its clip and the digest of the bytes it came as.
struct OpenedItem {
  ReceivedClipboard clip;
  Bytes digest;
};

std::string clipKeyOf(const ReceivedClipboard& clip) { return clip.sender.text() + "/" + clip.eventID().text(); }

Bytes digestOf(ByteView header, ByteView ciphertext) { return crypto::sha256(clipboardLive::joined(header, ciphertext)); }

const ClipboardLiveSenderKeys* keysOf(const ClipboardLiveConfiguration& configuration, const encoding::Uuid& sender) {
  const auto& senders = configuration.senders();
  const auto found = std::ranges::find(senders, sender, &ClipboardLiveSenderKeys::sender);
  return found == senders.end() ? nullptr : &*found;
}

// The item opened with its sender's keys, or nothing when it names no member.
std::optional<OpenedItem> openItem(const ClipboardLiveResponse::Item& item,
                                   const ClipboardLiveConfiguration& configuration, std::uint64_t now) {
  const auto& certificate = configuration.certificate();
  if (item.kind == "legacy") {
    const SecureEnvelope envelope = SecureEnvelope::decode(item.wire);
    const ClipboardLiveSenderKeys* keys = keysOf(configuration, envelope.sender);
    if (keys == nullptr) return std::nullopt;
    ReceivedClipboard clip =
        ClipboardLiveEnvelope::openLegacy(item.wire, *keys, certificate.group, certificate.epoch, now);
    return OpenedItem{std::move(clip), digestOf(envelope.header(), envelope.ciphertext)};
  }
  const ClipboardLiveEnvelope envelope = ClipboardLiveEnvelope::fromJson(json::parse(item.wire));
  const ClipboardLiveSenderKeys* keys = keysOf(configuration, envelope.sender);
  if (keys == nullptr) return std::nullopt;
  ReceivedClipboard clip = envelope.open(*keys, certificate.group, certificate.epoch, now);
  return OpenedItem{std::move(clip), digestOf(envelope.header(), envelope.ciphertext)};
}

// An item that can never be opened is skipped rather than failing the
// answer: the cursor moves past it, or it would be served again at every
// poll and stop live clipboard for good.
std::optional<OpenedItem> openOrSkip(const ClipboardLiveResponse::Item& item,
                                     const ClipboardLiveConfiguration& configuration, std::uint64_t now) {
  try {
    return openItem(item, configuration, now);
  } catch (const Failure<ClipboardLiveError>&) {
  } catch (const Failure<SyncSecurityError>&) {
  } catch (const Failure<json::JsonError>&) {
  } catch (const Failure<crypto::CryptoError>&) {
  }
  return std::nullopt;
}

void recordReceipt(std::map<std::string, Bytes>& receipts, const std::string& key, const Bytes& digest) {
  const auto [stored, added] = receipts.emplace(key, digest);
  if (!added && stored->second != digest) fail(ClipboardLiveError::invalid);
}

bool leaseStillRuns(const ClipboardLiveSnapshot& state, const ClipboardLiveSnapshot& request, std::uint64_t now) {
  return request.lease && state.lease == request.lease && state.leaseUntil && now < *state.leaseUntil;
}

void keepLatestSeen(std::map<std::string, std::uint64_t>& seen, std::size_t count) {
  if (seen.size() <= count) return;
  std::vector<std::pair<std::string, std::uint64_t>> entries(seen.begin(), seen.end());
  std::ranges::nth_element(entries, entries.begin() + static_cast<std::ptrdiff_t>(count),
                           [](const auto& a, const auto& b) { return a.second > b.second; });
  entries.resize(count);
  seen = {entries.begin(), entries.end()};
}

// A receipt stays while its clip key, the part after the kind, is seen.
bool receiptStays(const std::string& key, const std::map<std::string, std::uint64_t>& seen) {
  const auto slash = key.find('/');
  if (slash == std::string::npos || slash == 0 || slash + 1 == key.size()) return false;
  return seen.contains(key.substr(slash + 1));
}

}  // namespace

std::int64_t ClipboardLiveStore::apply(const ClipboardLiveResponse& response, const ClipboardLiveSnapshot& request,
                                       const std::optional<encoding::Uuid>& published, std::uint64_t now) const {
  response.validate(request.cursor.value_or(0));
  if (response.accepted != published) fail(ClipboardLiveError::invalid);
  std::map<std::string, Bytes> receipts;
  std::vector<ReceivedClipboard> opened;
  for (const auto& item : response.items) {
    std::optional<OpenedItem> openedItem = openOrSkip(item, request.configuration, now);
    if (!openedItem) continue;
    recordReceipt(receipts, item.kind + "/" + clipKeyOf(openedItem->clip), openedItem->digest);
    opened.push_back(std::move(openedItem->clip));
  }

  transaction([&](std::optional<ClipboardLiveSnapshot>& stored) {
    if (!stored || stored->configuration != request.configuration || stored->cursor != request.cursor ||
        !leaseStillRuns(*stored, request, now)) {
      fail(ClipboardLiveError::stale);
    }
    ClipboardLiveSnapshot& state = *stored;
    for (const auto& [key, digest] : receipts) recordReceipt(state.receipts, key, digest);
    if (published) {
      std::erase_if(state.pending, [&](const auto& item) { return item.id() == *published; });
    }
    clipboardLive::dropExpiredPending(state, now);
    clipboardLive::dropExpiredCompat(state, now);
    std::erase_if(state.received, [&](const auto& clip) { return clip.expiresAt <= now; });
    std::erase_if(state.seen, [&](const auto& entry) { return entry.second <= now; });

    if (!request.cursor) {
      // The first poll starts at the head: what it was served is only remembered.
      for (const auto& clip : opened) state.seen[clipKeyOf(clip)] = clip.expiresAt;
      state.cursor = response.head;
    } else {
      for (const auto& clip : opened) {
        if (clip.sender == state.configuration.certificate().parent) continue;
        if (!state.seen.emplace(clipKeyOf(clip), clip.expiresAt).second) continue;
        state.received.push_back(clip);
      }
      state.cursor = response.next;
    }
    keepNewestClips(state.received, mostReceived, largestReceived);
    keepLatestSeen(state.seen, mostSeen);
    state.lease.reset();
    state.leaseUntil.reset();
    std::erase_if(state.receipts, [&](const auto& entry) { return !receiptStays(entry.first, state.seen); });
    ++state.revision;
  });
  return static_cast<std::int64_t>(response.items.size());
}

}  // namespace quillix
