#include "kit/archive/transport/activity_http_transport.h"

#include "kit/archive/activity_error.h"
#include "kit/archive/configuration/archive_endpoint.h"
#include "kit/archive/transport/activity_upload_body.h"
#include "kit/archive/transport/server_failure_code.h"
#include "platform/http/capped_exchange.h"
#include "platform/http/http_error.h"
#include "platform/http/http_sessions.h"

namespace quillix {
namespace {

void throwIfCancelled(const http::CancellationToken* cancellation) {
  if (cancellation != nullptr && cancellation->cancelled()) throw http::HttpFailure(http::HttpError::cancelled, 0);
}

// A failure body with a well-formed code is the server's refusal, anything
// else only a status.
[[noreturn]] void failWithStatus(int status, ByteView body) {
  if (auto code = serverFailureCode(body)) throw ActivityRemoteStatusFailure(status, std::move(*code));
  throw ActivityHttpStatusFailure(status);
}

}  // namespace

ActivityHTTPTransport::ActivityHTTPTransport(Url endpoint, bool allowLoopbackHTTP, std::chrono::seconds silenceLimit)
    : endpoint_(std::move(endpoint)), silenceLimit_(silenceLimit) {
  requireArchiveEndpoint(endpoint_, allowLoopbackHTTP);
  negotiation_ = std::make_shared<ActivityUploadNegotiation>();
}

Bytes ActivityHTTPTransport::send(const SignedActivityRequest& request,
                                  const http::CancellationToken* cancellation) const {
  const Url url =
      endpoint_.appendingPathComponent("v1").appendingPathComponent("activity").appendingPathComponent("rpc");
  const std::string json = request.encoded();
  const bool negotiated = request.operation == ActivityOperation::ingest && negotiation_->gzip();
  throwIfCancelled(cancellation);
  ActivityUploadBody body = ActivityUploadBody::prepare(viewOf(json), negotiated);
  throwIfCancelled(cancellation);

  http::HttpRequest exchange{"POST", url.text(), {}, std::move(body.data), silenceLimit_, cancellation};
  if (body.contentEncoding) exchange.headers.emplace_back("Content-Encoding", *body.contentEncoding);
  exchange.headers.emplace_back("Content-Type", "application/json");
  exchange.headers.emplace_back("Accept", "application/json");

  http::CappedReply reply;
  try {
    reply = http::performCapped(http::QuillixHTTPSessions::activity(), exchange, maxReplyBytes);
  } catch (const http::HttpFailure& failure) {
    if (failure.error() == http::HttpError::notHttp) fail(ActivityError::invalidResponse);
    throw;
  }
  if (reply.overCap) fail(ActivityError::responseTooLarge);
  if (reply.status != 200) failWithStatus(reply.status, reply.body);
  if (request.operation == ActivityOperation::status) negotiation_->observeStatus(reply.body);
  return reply.body;
}

}  // namespace quillix
