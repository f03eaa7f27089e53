#include "kit/clipboard/state/clipboard_live_answer.h"

#include <algorithm>
#include <utility>

#include "kit/clipboard/live/clipboard_live_canonical.h"
#include "kit/clipboard/live/clipboard_live_envelope.h"
#include "kit/clipboard/live/clipboard_live_error.h"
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
  for (const auto& item : response.items) {
    std::optional<OpenedItem> openedItem = openOrSkip(item, configuration, now);
    if (!openedItem) continue;
    recordReceipt(opened.receipts, item.kind + "/" + clipKeyOf(openedItem->clip), openedItem->digest);
    opened.clips.push_back(std::move(openedItem->clip));
  }
  return opened;
}

}  // namespace quillix
