#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kit/identity/replica/received_clipboard.h"
#include "platform/encoding/uuid.h"

namespace quillix {

// The one list of shared clips that is shown and offered to the pasteboard,
// from the clips of two roads (the relay's and the clipboard service's).
namespace ClipboardLiveProjection {

inline constexpr std::size_t mostClips = 32;

// Unexpired clips, each (sender, event) once with the first list winning,
// under their presentation identifiers, by expiry then identifier, the 32
// that expire latest. Each output's `wireEvent` is its input's event.
std::vector<ReceivedClipboard> merge(const std::vector<ReceivedClipboard>& first,
                                     const std::vector<ReceivedClipboard>& second, const encoding::Uuid& group,
                                     std::uint64_t epoch, std::uint64_t now);

// The identifier a clip is shown under: the same by either road, new in a
// new group or epoch.
encoding::Uuid presentationIdentifier(const encoding::Uuid& group, std::uint64_t epoch, const encoding::Uuid& sender,
                                      const encoding::Uuid& event);

}  // namespace ClipboardLiveProjection

}  // namespace quillix
