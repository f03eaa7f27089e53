#pragma once

#include <chrono>

#include "kit/cloud/rpc/cloud_learning_transport.h"
#include "platform/url/url.h"

namespace quillix {

// The transport over HTTPS to the group's server: POST {endpoint}/v1/learning/rpc
// on the cloud learning lane, answers capped at 4 MiB while they stream.
class CloudLearningHTTPTransport : public CloudLearningTransport {
 public:
  static constexpr std::chrono::seconds kSilenceLimit{15};

  // The archive's endpoint rule: a refused endpoint fails with
  // `ActivityError::invalidEndpoint`; an accepted one is kept unchanged.
  CloudLearningHTTPTransport(Url endpoint, bool allowLoopbackHTTP,
                             std::chrono::seconds silenceLimit = kSilenceLimit);

  const Url& endpoint() const { return endpoint_; }

  // A reply that is not HTTP is `invalid`; over the cap, declared or
  // received, `oversized`; then 404 is `unsupported`, 200 the body, any
  // other status `remote` with the code of a well-formed failure body, else
  // `http` with the status. Network failures, time-outs and cancellation
  // are the HTTP layer's own. Nothing is retried.
  Bytes send(const CloudLearningRequest& request,
             const http::CancellationToken* cancellation = nullptr) const override;

 private:
  Url endpoint_;
  std::chrono::seconds silenceLimit_;
};

}  // namespace quillix
