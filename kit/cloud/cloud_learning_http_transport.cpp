#include "kit/cloud/cloud_learning_http_transport.h"

#include <algorithm>
#include <optional>
#include <string>

#include "kit/archive/configuration/archive_endpoint.h"
#include "kit/cloud/cloud_learning_error.h"
#include "platform/http/http_error.h"
#include "platform/http/http_sessions.h"
#include "platform/json/json_read.h"

namespace quillix {
namespace {

constexpr std::size_t kLongestErrorCode = 96;

bool isErrorCode(const std::string& code) {
  return code.size() <= kLongestErrorCode && std::all_of(code.begin(), code.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
         });
}

// The code of a well-formed failure body {"version":1,"error":…}; nothing
// for any other body.
std::optional<std::string> failureCode(ByteView body) {
  try {
    const json::Value failure = json::parse(body);
    if (json::read<std::int64_t>(failure, "version") != 1) return std::nullopt;
    std::string code = json::read<std::string>(failure, "error");
    if (!isErrorCode(code)) return std::nullopt;
    return code;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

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
  int status = 0;
  bool oversized = false;
  Bytes received;
  const http::HttpReceiver receiver{
      [&](const http::HttpResponseHead& head) {
        status = head.status;
        if (head.declaredLength && *head.declaredLength > kCloudLearningAnswerCap) {
          oversized = true;
          return false;
        }
        if (head.declaredLength) received.reserve(*head.declaredLength);
        return true;
      },
      [&](ByteView bytes) {
        const std::size_t room = kCloudLearningAnswerCap - received.size();
        received.insert(received.end(), bytes.begin(), bytes.begin() + std::min(room, bytes.size()));
        if (bytes.size() > room) {
          oversized = true;
          return false;
        }
        return true;
      }};
  try {
    http::QuillixHTTPSessions::cloudLearning().perform(exchange, receiver);
  } catch (const http::HttpFailure& failure) {
    if (failure.error() == http::HttpError::notHttp) fail(CloudLearningError::invalid);
    throw;
  }
  if (oversized) fail(CloudLearningError::oversized);
  if (status == 404) fail(CloudLearningError::unsupported);
  if (status == 200) return received;
  if (auto code = failureCode(received)) throw CloudLearningRemoteFailure(std::move(*code));
  throw CloudLearningHttpFailure(status);
}

}  // namespace quillix
