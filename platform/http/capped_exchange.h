#pragma once

#include <cstddef>

#include "platform/bytes.h"
#include "platform/http/http_exchange.h"
#include "platform/http/http_session.h"

namespace quillix::http {

// A reply read whole, up to a cap.
struct CappedReply {
  int status = 0;
  Bytes body;
  bool overCap = false;  // declared or streamed past the cap; `body` is then partial
};

// Runs the exchange, stopping at the head when the declared length is over
// `cap` and as soon as the body would grow past it. Failures of the exchange
// are the session's own.
CappedReply performCapped(const HttpSession& session, const HttpRequest& request, std::size_t cap);

}  // namespace quillix::http
