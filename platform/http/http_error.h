#pragma once

#include "platform/failure.h"

namespace quillix::http {

// Network failures of an exchange.
enum class HttpError {
  cancelled,        // the caller's cancellation token was set
  couldNotConnect,  // refused, unreachable, name not resolved
  tls,              // handshake, certificate or host name verification failed
  timedOut,         // the whole-exchange or the silence limit ran out
  brokenStream,     // the connection broke or the reply ended early
  notHttp,          // the reply could not be read as HTTP
  other,
};

// The failure with curl's own code beside the case.
class HttpFailure : public Failure<HttpError> {
 public:
  HttpFailure(HttpError error, int curlCode) noexcept : Failure<HttpError>(error), curlCode_(curlCode) {}
  int curlCode() const noexcept { return curlCode_; }

 private:
  int curlCode_;
};

}  // namespace quillix::http
