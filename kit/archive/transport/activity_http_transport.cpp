#include "kit/archive/transport/activity_http_transport.h"

#include <algorithm>
#include <exception>
#include <optional>

#include "kit/archive/activity_error.h"
#include "kit/archive/configuration/archive_endpoint.h"
#include "kit/archive/transport/activity_upload_body.h"
#include "platform/http/http_error.h"
#include "platform/http/http_sessions.h"
#include "platform/json/json_read.h"

namespace quillix {
namespace {

void throwIfCancelled(const http::CancellationToken* cancellation) {
  if (cancellation != nullptr && cancellation->cancelled()) throw http::HttpFailure(http::HttpError::cancelled, 0);
}

bool isFailureCode(const std::string& code) {
  return code.size() <= ActivityHTTPTransport::maxFailureCodeBytes &&
         std::all_of(code.begin(), code.end(),
                     [](char c) { return (c >= '0' && c <= '9') || c == '_' || (c >= 'a' && c <= 'z'); });
}

// The server's failure body {"version":1,"error":code}, other keys ignored;
// a body of any other shape is only a status.
[[noreturn]] void failWithStatus(int status, ByteView body) {
  std::optional<std::string> code;
  try {
    const json::Value failure = json::parse(body);
    const auto version = json::read<std::int64_t>(failure, "version");
    auto error = json::read<std::string>(failure, "error");
    if (version == 1 && isFailureCode(error)) code = std::move(error);
  } catch (const std::exception&) {
  }
  if (code) throw ActivityRemoteStatusFailure(status, *code);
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

  int status = 0;
  bool tooLarge = false;
  Bytes received;
  const http::HttpReceiver receiver{
      [&](const http::HttpResponseHead& head) {
        status = head.status;
        if (head.declaredLength && *head.declaredLength > maxReplyBytes) {
          tooLarge = true;
          return false;
        }
        if (head.declaredLength) received.reserve(*head.declaredLength);
        return true;
      },
      [&](ByteView bytes) {
        const std::size_t room = maxReplyBytes - received.size();
        received.insert(received.end(), bytes.begin(), bytes.begin() + std::min(room, bytes.size()));
        if (bytes.size() > room) {
          tooLarge = true;
          return false;
        }
        return true;
      }};
  try {
    http::QuillixHTTPSessions::activity().perform(exchange, receiver);
  } catch (const http::HttpFailure& failure) {
    if (failure.error() == http::HttpError::notHttp) fail(ActivityError::invalidResponse);
    throw;
  }
  if (tooLarge) fail(ActivityError::responseTooLarge);
  if (status != 200) failWithStatus(status, received);
  if (request.operation == ActivityOperation::status) negotiation_->observeStatus(received);
  return received;
}

}  // namespace quillix
