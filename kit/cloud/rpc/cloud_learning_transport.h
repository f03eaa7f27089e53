#pragma once

#include "kit/cloud/rpc/cloud_learning_request.h"
#include "platform/bytes.h"
#include "platform/http/http_exchange.h"

namespace quillix {

inline constexpr std::size_t kCloudLearningAnswerCap = 4194304;

// Carries one signed request to the cloud learning service.
class CloudLearningTransport {
 public:
  virtual ~CloudLearningTransport() = default;
  // The body of a successful answer, or a throw. Blocks the calling thread;
  // setting `cancellation` ends the exchange.
  virtual Bytes send(const CloudLearningRequest& request,
                     const http::CancellationToken* cancellation = nullptr) const = 0;
};

}  // namespace quillix
