#include "kit/archive/queue/activity_batch.h"

#include "kit/archive/activity_error.h"

namespace quillix {

std::string ActivityBatch::encoded() const {
  // Keys already in byte order; each event brings its own sorted encoding.
  std::string out = "{\"batch_id\":\"" + batchID.text() + "\",\"events\":[";
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (i > 0) out += ',';
    out += events[i].encoded();
    if (out.size() > maxEncodedBytes) fail(ActivityError::eventTooLarge);
  }
  out += "]}";
  if (out.size() > maxEncodedBytes) fail(ActivityError::eventTooLarge);
  return out;
}

}  // namespace quillix
