#include "kit/clipboard/state/clipboard_live_answer.h"

#include <algorithm>
#include <utility>

#include "kit/clipboard/live/clipboard_live_canonical.h"
#include "kit/clipboard/live/clipboard_live_envelope.h"
#include "kit/clipboard/live/clipboard_live_error.h"
#include "kit/clipboard/live/clipboard_live_time.h"
#include "kit/identity/envelope/secure_envelope.h"
#include "kit/identity/envelope/sync_security_error.h"
#include "platform/crypto/crypto_error.h"
#include "platform/crypto/sha256.h"
#include "platform/failure.h"
#include "platform/json/json_error.h"

namespace quillix {
namespace {

// A served item, opened: its clip and the digest of the bytes it came as.
struct OpenedItem {
  ReceivedClipboard clip;
  Bytes digest;
};

Bytes digestOf(ByteView header, ByteView ciphertext) { return crypto::sha256(clipboardLive::joined(header, ciphertext)); }

const ClipboardLiveSenderKeys* keysOf(const ClipboardLiveConfiguration& configuration, const encoding::Uuid& sender) {
  const auto& senders = configuration.senders();
  const auto found = std::ranges::find(senders, sender, &ClipboardLiveSenderKeys::sender);
  return found == senders.end() ? nullptr : &*found;
}

// The item opened with its sender's keys at `at`, or nothing when it names
// no member. `issued` learns the latest issue time the item carries, its
// certificate's included, once the item decoded.
std::optional<OpenedItem> openItem(const ClipboardLiveResponse::Item& item,
                                   const ClipboardLiveConfiguration& configuration, std::uint64_t at,
                                   std::uint64_t& issued) {
  const auto& certificate = configuration.certificate();
  if (item.kind == "legacy") {
    const SecureEnvelope envelope = SecureEnvelope::decode(item.wire);
    issued = envelope.issuedAt;
    const ClipboardLiveSenderKeys* keys = keysOf(configuration, envelope.sender);
    if (keys == nullptr) return std::nullopt;
    ReceivedClipboard clip =
        ClipboardLiveEnvelope::openLegacy(item.wire, *keys, certificate.group, certificate.epoch, at);
    return OpenedItem{std::move(clip), digestOf(envelope.header(), envelope.ciphertext)};
  }
  const ClipboardLiveEnvelope envelope = ClipboardLiveEnvelope::fromJson(json::parse(item.wire));
  issued = std::max(envelope.issuedAt, envelope.certificate.issuedAt);
  const ClipboardLiveSenderKeys* keys = keysOf(configuration, envelope.sender);
  if (keys == nullptr) return std::nullopt;
  ReceivedClipboard clip = envelope.open(*keys, certificate.group, certificate.epoch, at);
  return OpenedItem{std::move(clip), digestOf(envelope.header(), envelope.ciphertext)};
}

// What became of one served item.
struct Outcome {
  std::optional<OpenedItem> opened;
  bool later = false;  // it opens once this device's clock reaches its issue time
};

template <typename Open>
std::optional<OpenedItem> orNothing(Open open) {
  try {
    return open();
  } catch (const Failure<ClipboardLiveError>&) {
  } catch (const Failure<SyncSecurityError>&) {
  } catch (const Failure<json::JsonError>&) {
  } catch (const Failure<crypto::CryptoError>&) {
  }
  return std::nullopt;
}

// An item that can never be opened (damaged, forged, of no member, expired)
// is skipped rather than failing the answer: it would be served again at
// every poll and stop live clipboard for good. One issued ahead of this
// device's clock by more than the allowed skew, but within one clip's
// lifetime of it, is a sender whose clock runs ahead: it is kept for a later
// poll when it opens in full at the moment it becomes due.
Outcome openOrSkip(const ClipboardLiveResponse::Item& item, const ClipboardLiveConfiguration& configuration,
                   std::uint64_t now) {
  std::uint64_t issued = 0;
  if (auto opened = orNothing([&] { return openItem(item, configuration, now, issued); })) return {std::move(opened)};
  if (clipboardLive::issuedInTime(issued, now)) return {};
  const std::uint64_t due = issued - clipboardLive::allowedClockAhead;
  if (due - now > ClipboardLiveEnvelope::longestLifetime) return {};
  std::uint64_t ignored = 0;
  return {std::nullopt, orNothing([&] { return openItem(item, configuration, due, ignored); }).has_value()};
}

}  // namespace

std::string clipKeyOf(const ReceivedClipboard& clip) { return clip.sender.text() + "/" + clip.eventID().text(); }

void recordReceipt(std::map<std::string, Bytes>& receipts, const std::string& key, const Bytes& digest) {
  const auto [stored, added] = receipts.emplace(key, digest);
  if (!added && stored->second != digest) fail(ClipboardLiveError::invalid);
}

OpenedClipboardAnswer openClipboardAnswer(const ClipboardLiveResponse& response,
                                          const ClipboardLiveConfiguration& configuration,
                                          std::optional<std::uint64_t> cursor,
                                          const std::optional<encoding::Uuid>& published, std::uint64_t now) {
  response.validate(cursor.value_or(0));
  if (response.accepted != published) fail(ClipboardLiveError::invalid);
  OpenedClipboardAnswer opened;
  std::uint64_t before = cursor.value_or(0);
  for (const auto& item : response.items) {
    Outcome outcome = openOrSkip(item, configuration, now);
    if (outcome.later && !opened.resumeAfter) opened.resumeAfter = before;
    before = item.cursor;
    if (outcome.later) continue;
    if (!outcome.opened) {
      opened.unopenable.push_back(item.cursor);
      continue;
    }
    recordReceipt(opened.receipts, item.kind + "/" + clipKeyOf(outcome.opened->clip), outcome.opened->digest);
    opened.clips.push_back(std::move(outcome.opened->clip));
  }
  return opened;
}

}  // namespace quillix
