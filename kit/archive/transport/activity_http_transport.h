#pragma once

#include <chrono>
#include <memory>

#include "kit/archive/transport/activity_archive_transport.h"
#include "kit/archive/transport/activity_upload_negotiation.h"
#include "platform/url/url.h"

namespace quillix {

// Archive requests as JSON posted over HTTPS on the archive lane, answered
// by one capped JSON reply. Copies share one gzip negotiation.
class ActivityHTTPTransport final : public ActivityArchiveTransport {
 public:
  static constexpr std::size_t maxReplyBytes = 2'097'152;

  // `invalidEndpoint` when the endpoint fails the rule; it is kept exactly
  // as given. `silenceLimit` is the longest silence allowed between bytes.
  ActivityHTTPTransport(Url endpoint, bool allowLoopbackHTTP,
                        std::chrono::seconds silenceLimit = std::chrono::seconds(15));

  const Url& endpoint() const { return endpoint_; }

  // `eventTooLarge` for an unsendable request before anything goes out; a
  // reply that is not HTTP `invalidResponse`; over maxReplyBytes, declared
  // or streamed, `responseTooLarge`; another status than 200 `remoteStatus`
  // when its body carries a well-formed code, else `httpStatus`. Network
  // failures, time-outs and cancellation are the HTTP layer's own; nothing
  // is retried.
  Bytes send(const SignedActivityRequest& request,
             const http::CancellationToken* cancellation = nullptr) const override;

 private:
  Url endpoint_;
  std::chrono::seconds silenceLimit_;
  std::shared_ptr<ActivityUploadNegotiation> negotiation_;
};

}  // namespace quillix
