#pragma once

#include <cstddef>

#include "platform/bytes.h"
#include "platform/http/http_exchange.h"

namespace quillix {

struct SignedRecencyRequest;

inline constexpr std::size_t kRecencyAnswerLimit = 4'194'304;

// The seam between the recency client and the network.
class RecentLearningTransport {
 public:
  virtual ~RecentLearningTransport() = default;
  // The raw bytes of the service's answer to `request`, or a failure.
  virtual Bytes send(const SignedRecencyRequest& request, const http::CancellationToken* cancellation) const = 0;
};

}  // namespace quillix
