#pragma once

#include "kit/archive/request/signed_activity_request.h"
#include "platform/bytes.h"
#include "platform/http/http_exchange.h"

namespace quillix {

// What the archive client needs of a way to the server. `send` blocks its
// caller, which is never the main thread, until the exchange has ended.
class ActivityArchiveTransport {
 public:
  virtual ~ActivityArchiveTransport() = default;

  // The raw body of a 200 reply; every other outcome throws.
  virtual Bytes send(const SignedActivityRequest& request,
                     const http::CancellationToken* cancellation = nullptr) const = 0;
};

}  // namespace quillix
