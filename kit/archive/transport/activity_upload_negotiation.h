#pragma once

#include <mutex>

#include "platform/bytes.h"

namespace quillix {

// Whether the server's last status reply offered gzip for request bodies.
// Shared by every copy of one transport.
class ActivityUploadNegotiation {
 public:
  // From the raw bytes of a 200 status reply: true exactly when the
  // top-level "transport"."request_content_encodings" array of strings holds
  // "gzip"; anything else (not JSON, missing, other types) gives false.
  void observeStatus(ByteView reply);
  bool gzip() const;

 private:
  mutable std::mutex lock_;
  bool gzip_ = false;
};

}  // namespace quillix
