#pragma once

#include <cstdint>
#include <optional>

#include "kit/clipboard/live/clipboard_live_envelope.h"
#include "platform/json/json.h"

namespace quillix {

// The body of one batch call: where the device stands in the group's clip
// stream, how many items it wants, and at most one clip to add.
struct ClipboardLiveBatch {
  static constexpr std::uint64_t largestCursor = 9'223'372'036'854'775'807;
  static constexpr std::int64_t largestLimit = 32;

  std::uint64_t after = 0;  // 0 asks from the start of the stream
  std::int64_t limit = largestLimit;
  std::optional<ClipboardLiveEnvelope> publish;

  // Failure<ClipboardLiveError>(invalid) for `after` above largestCursor or
  // `limit` outside 1 to 32; an absent envelope is written as null.
  json::Value toJson() const;
  // A missing or null "publish" is absent; no ranges are checked.
  static ClipboardLiveBatch fromJson(const json::Value& value);

  friend bool operator==(const ClipboardLiveBatch&, const ClipboardLiveBatch&) = default;
};

}  // namespace quillix
