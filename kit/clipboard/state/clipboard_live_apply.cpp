// Folding a batch answer of the clipboard service into the live state.

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "kit/clipboard/state/clipboard_live_answer.h"
#include "kit/clipboard/state/clipboard_live_store.h"
#include "kit/clipboard/state/clipboard_live_transaction.h"

namespace quillix {
namespace {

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

void ClipboardLiveStore::fold(const OpenedClipboardAnswer& answer, const ClipboardLiveSnapshot& request,
                              const std::optional<encoding::Uuid>& published, std::uint64_t cursor,
                              std::uint64_t now) const {
  transaction([&](std::optional<ClipboardLiveSnapshot>& stored) {
    if (!stored || stored->configuration != request.configuration || stored->cursor != request.cursor ||
        !leaseStillRuns(*stored, request, now)) {
      fail(ClipboardLiveError::stale);
    }
    ClipboardLiveSnapshot& state = *stored;
    for (const auto& [key, digest] : answer.receipts) recordReceipt(state.receipts, key, digest);
    if (published) {
      std::erase_if(state.pending, [&](const auto& item) { return item.id() == *published; });
    }
    clipboardLive::dropExpiredPending(state, now);
    clipboardLive::dropExpiredCompat(state, now);
    std::erase_if(state.received, [&](const auto& clip) { return clip.expiresAt <= now; });
    std::erase_if(state.seen, [&](const auto& entry) { return entry.second <= now; });

    if (!request.cursor) {
      // The first poll starts at the head: what it was served is only remembered.
      for (const auto& clip : answer.clips) state.seen[clipKeyOf(clip)] = clip.expiresAt;
    } else {
      for (const auto& clip : answer.clips) {
        if (clip.sender == state.configuration.certificate().parent) continue;
        if (!state.seen.emplace(clipKeyOf(clip), clip.expiresAt).second) continue;
        state.received.push_back(clip);
      }
    }
    state.cursor = cursor;
    keepNewestClips(state.received, mostReceived, largestReceived);
    keepLatestSeen(state.seen, mostSeen);
    state.lease.reset();
    state.leaseUntil.reset();
    std::erase_if(state.receipts, [&](const auto& entry) { return !receiptStays(entry.first, state.seen); });
    ++state.revision;
  });
}

ClipboardLiveStore::Applied ClipboardLiveStore::apply(const ClipboardLiveResponse& response,
                                                      const ClipboardLiveSnapshot& request,
                                                      const std::optional<encoding::Uuid>& published,
                                                      std::uint64_t now) const {
  const OpenedClipboardAnswer answer =
      openClipboardAnswer(response, request.configuration, request.cursor, published, now);
  if (!request.cursor) {
    fold(answer, request, published, response.head, now);
    // The first poll's backlog was never to be delivered: it fails nobody.
    return {static_cast<std::int64_t>(response.items.size()), {}, std::nullopt};
  }
  fold(answer, request, published, answer.resumeAfter.value_or(response.next), now);
  // A clip ahead holds the cursor back: what lies past this answer is read
  // in the same poll, or it would wait for that clip and might expire first.
  const bool readOn = answer.resumeAfter && response.next < response.head;
  return {static_cast<std::int64_t>(response.items.size()), answer.unopenable,
          readOn ? std::optional(response.next) : std::nullopt};
}

ClipboardLiveStore::Applied ClipboardLiveStore::applyReadOn(const ClipboardLiveResponse& response,
                                                            const ClipboardLiveSnapshot& request,
                                                            std::uint64_t after, std::uint64_t now) const {
  if (!request.cursor || after < *request.cursor) fail(ClipboardLiveError::invalid);
  const OpenedClipboardAnswer answer = openClipboardAnswer(response, request.configuration, after, std::nullopt, now);
  fold(answer, request, std::nullopt, *request.cursor, now);
  // An answer that reached no further would be asked for again and again.
  const bool readOn = response.next > after && response.next < response.head;
  return {static_cast<std::int64_t>(response.items.size()), answer.unopenable,
          readOn ? std::optional(response.next) : std::nullopt};
}

}  // namespace quillix
