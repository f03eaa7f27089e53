#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kit/clipboard/live/clipboard_live_response.h"
#include "kit/clipboard/state/clipboard_live_configuration.h"
#include "kit/identity/replica/received_clipboard.h"
#include "platform/bytes.h"
#include "platform/encoding/uuid.h"

namespace quillix {

// A batch answer checked and opened against the grant that asked for it,
// before the live state is locked: the clips in answer order and the digest
// of the bytes each came as, by "kind/sender/event".
struct OpenedClipboardAnswer {
  std::vector<ReceivedClipboard> clips;
  std::map<std::string, Bytes> receipts;
  // The cursor to fetch after next time, so that the first item that opens
  // only later is served again; none when every item was settled.
  std::optional<std::uint64_t> resumeAfter;
  // The cursors of the items that can never be opened.
  std::vector<std::uint64_t> unopenable;
};

// Failure<ClipboardLiveError>(invalid) when the answer fails its own checks
// against `cursor`, disagrees with `published`, or gives one receipt key
// two digests. An item that cannot be decoded or opened, or whose sender is
// no member, is left out and named in `unopenable`; one that opens once this
// device's clock reaches its issue time is left out for a later poll.
OpenedClipboardAnswer openClipboardAnswer(const ClipboardLiveResponse& response,
                                          const ClipboardLiveConfiguration& configuration,
                                          std::optional<std::uint64_t> cursor,
                                          const std::optional<encoding::Uuid>& published, std::uint64_t now);

// "sender/event" of a clip, as `seen` keeps it.
std::string clipKeyOf(const ReceivedClipboard& clip);
// Adds a receipt; the same key with another digest is invalid.
void recordReceipt(std::map<std::string, Bytes>& receipts, const std::string& key, const Bytes& digest);

}  // namespace quillix
