#include "kit/cloud/rpc/cloud_learning_http_transport.h"

#include "kit/archive/configuration/archive_endpoint.h"
#include "kit/archive/transport/server_failure_code.h"
#include "kit/cloud/rpc/cloud_learning_error.h"
#include "platform/http/capped_exchange.h"
#include "platform/http/http_error.h"
#include "platform/http/http_sessions.h"

namespace quillix {

CloudLearningHTTPTransport::CloudLearningHTTPTransport(Url endpoint, bool allowLoopbackHTTP,
                                                       std::chrono::seconds silenceLimit)
    : endpoint_(std::move(endpoint)), silenceLimit_(silenceLimit) {
  requireArchiveEndpoint(endpoint_, allowLoopbackHTTP);
}

Bytes CloudLearningHTTPTransport::send(const CloudLearningRequest& request,
                                       const http::CancellationToken* cancellation) const {
  const Url url = endpoint_.appendingPathComponent("v1").appendingPathComponent("learning").appendingPathComponent("rpc");
  const std::string body = json::write(request.toJson());
  const http::HttpRequest exchange{"POST",
                                   url.text(),
                                   {{"Content-Type", "application/json"}},
                                   Bytes(body.begin(), body.end()),
                                   silenceLimit_,
                                   cancellation};
  http::CappedReply reply;
  try {
    reply = http::performCapped(http::QuillixHTTPSessions::cloudLearning(), exchange, kCloudLearningAnswerCap);
  } catch (const http::HttpFailure& failure) {
    if (failure.error() == http::HttpError::notHttp) fail(CloudLearningError::invalid);
    throw;
  }
  if (reply.overCap) fail(CloudLearningError::oversized);
  if (reply.status == 404) fail(CloudLearningError::unsupported);
  if (reply.status == 200) return reply.body;
  if (auto code = serverFailureCode(reply.body)) throw CloudLearningRemoteFailure(std::move(*code), reply.status);
  throw CloudLearningHttpFailure(reply.status);
}

}  // namespace quillix
