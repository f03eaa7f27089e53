#include "kit/learningsync/recent_learning_http_transport.h"

#include <algorithm>
#include <optional>
#include <variant>

#include "kit/learningsync/recent_learning_sync_error.h"
#include "kit/learningsync/signed_recency_request.h"
#include "kit/relay/endpoint_rule.h"
#include "kit/relay/relay_client_error.h"
#include "platform/http/http_error.h"
#include "platform/http/http_sessions.h"

namespace quillix {

RecentLearningHTTPTransport::RecentLearningHTTPTransport(Url endpoint, bool allowLoopbackHTTP,
                                                         std::chrono::seconds silenceLimit)
    : endpoint_(std::move(endpoint)), silenceLimit_(silenceLimit) {
  if (!isAcceptableEndpoint(endpoint_, allowLoopbackHTTP)) throw RelayClientFailure(RelayClientError::invalidEndpoint);
}

Bytes RecentLearningHTTPTransport::send(const SignedRecencyRequest& request,
                                        const http::CancellationToken* cancellation) const {
  const std::string body = request.encoded();
  const Url url = endpoint_.appendingPathComponent("v1")
                      .appendingPathComponent("groups")
                      .appendingPathComponent(request.group.text())
                      .appendingPathComponent("recency");
  // An empty "Accept" keeps curl from adding its own: the request carries one header field.
  const http::HttpRequest exchange{
      "POST", url.text(), {{"Content-Type", "application/json"}, {"Accept", ""}}, bytesOf(body), silenceLimit_,
      cancellation};

  // Refusals found while receiving; the first one stops the exchange.
  std::optional<std::variant<RecentLearningSyncError, std::int64_t>> refusal;
  Bytes received;
  const http::HttpReceiver receiver{
      [&](const http::HttpResponseHead& head) {
        if (head.status == 404) {
          refusal = RecentLearningSyncError::unsupported;
        } else if (head.status != 200) {
          refusal = static_cast<std::int64_t>(head.status);
        } else if (head.declaredLength && *head.declaredLength > kRecencyAnswerLimit) {
          refusal = RecentLearningSyncError::oversized;
        } else if (head.declaredLength) {
          received.reserve(static_cast<std::size_t>(*head.declaredLength));
        }
        return !refusal;
      },
      [&](ByteView bytes) {
        const std::size_t room = kRecencyAnswerLimit - received.size();
        received.insert(received.end(), bytes.begin(), bytes.begin() + std::min(room, bytes.size()));
        if (bytes.size() > room) refusal = RecentLearningSyncError::oversized;
        return !refusal;
      }};
  try {
    http::QuillixHTTPSessions::recency().perform(exchange, receiver);
  } catch (const http::HttpFailure& failure) {
    if (failure.error() == http::HttpError::notHttp) fail(RecentLearningSyncError::invalidWire);
    throw;
  }
  if (refusal) {
    if (const auto* status = std::get_if<std::int64_t>(&*refusal)) throw RecentLearningSyncStatusFailure(*status);
    fail(std::get<RecentLearningSyncError>(*refusal));
  }
  return received;
}

}  // namespace quillix
