#include "kit/clipboard/live/clipboard_live_batch.h"

#include "kit/clipboard/live/clipboard_live_error.h"
#include "kit/clipboard/live/clipboard_live_json.h"
#include "platform/failure.h"
#include "platform/json/json_read.h"

namespace quillix {

json::Value ClipboardLiveBatch::toJson() const {
  if (after > largestCursor || limit < 1 || limit > largestLimit) fail(ClipboardLiveError::invalid);
  return {{"after", after}, {"limit", limit}, {"publish", publish ? publish->toJson() : json::Value(nullptr)}};
}

ClipboardLiveBatch ClipboardLiveBatch::fromJson(const json::Value& value) {
  ClipboardLiveBatch batch;
  batch.after = json::read<std::uint64_t>(value, "after");
  batch.limit = json::read<std::int64_t>(value, "limit");
  if (const json::Value* publish = clipboardLive::optionalMember(value, "publish")) {
    batch.publish = ClipboardLiveEnvelope::fromJson(*publish);
  }
  return batch;
}

}  // namespace quillix
