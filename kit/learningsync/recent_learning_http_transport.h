#pragma once

#include <chrono>

#include "kit/learningsync/recent_learning_transport.h"
#include "platform/url/url.h"

namespace quillix {

// The recency service below a group server's endpoint, on the recency lane.
class RecentLearningHTTPTransport final : public RecentLearningTransport {
 public:
  // `RelayClientError::invalidEndpoint` when the endpoint fails the rule
  // every group server client applies. `silenceLimit` is the longest pause
  // between bytes of an answer.
  RecentLearningHTTPTransport(Url endpoint, bool allowLoopbackHTTP,
                              std::chrono::seconds silenceLimit = std::chrono::seconds(10));

  const Url& endpoint() const { return endpoint_; }

  // POSTs the request's JSON form to v1/groups/GROUP/recency. Nothing is
  // sent for a request that breaks its limits (`invalidWire`). A reply that
  // is not HTTP is `invalidWire`, 404 `unsupported`, any other status but
  // 200 `httpStatus`, an answer above 4,194,304 bytes `oversized`; network
  // failures and cancellation are the HTTP layer's own.
  Bytes send(const SignedRecencyRequest& request, const http::CancellationToken* cancellation) const override;

 private:
  Url endpoint_;
  std::chrono::seconds silenceLimit_;
};

}  // namespace quillix
