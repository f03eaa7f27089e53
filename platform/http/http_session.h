#pragma once

#include <chrono>
#include <memory>

#include "platform/http/http_exchange.h"
#include "platform/http/network_lane.h"

namespace quillix::http {

// One lane's HTTP session: a connection cache with at most two connections
// per host, driven by the lane's own thread. Redirects are never followed,
// nothing is cached, no cookie, .netrc, credential or client certificate is
// used, and TLS verification is always on. Every finished transfer is
// counted on the lane.
class HttpSession {
 public:
  HttpSession(InputNetworkLane lane, std::chrono::milliseconds wholeExchangeLimit);
  ~HttpSession();
  HttpSession(const HttpSession&) = delete;
  HttpSession& operator=(const HttpSession&) = delete;

  InputNetworkLane lane() const;

  // Runs one exchange and returns when it has ended, either at the end of
  // the reply or where the receiver stopped it. Network failures, time-outs
  // and cancellation throw `HttpFailure`. Safe to call from many threads.
  void perform(const HttpRequest& request, const HttpReceiver& receiver) const;

 private:
  struct Engine;
  std::unique_ptr<Engine> engine_;
};

}  // namespace quillix::http
