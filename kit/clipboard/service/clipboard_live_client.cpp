#include "kit/clipboard/service/clipboard_live_client.h"

#include <algorithm>
#include <utility>

#include "kit/clipboard/live/clipboard_live_batch.h"
#include "kit/clipboard/live/clipboard_live_error.h"
#include "kit/clipboard/live/clipboard_live_request.h"
#include "kit/clipboard/service/clipboard_live_http_error.h"
#include "kit/relay/endpoint_rule.h"
#include "platform/crypto/ed25519.h"
#include "platform/http/http_error.h"
#include "platform/http/http_sessions.h"
#include "platform/json/json_error.h"
#include "platform/json/json_read.h"

namespace quillix {
namespace {

constexpr std::size_t longestErrorCode = 80;
constexpr std::string_view unusableErrorCode = "request_failed";

bool isCodeCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

std::string clipboardServiceErrorCode(ByteView body) {
  json::Value parsed;
  try {
    parsed = json::parse(body);
  } catch (const Failure<json::JsonError>&) {
    return std::string(unusableErrorCode);
  }
  const json::Value* error = parsed.is_object() ? json::findMember(parsed, "error") : nullptr;
  if (error == nullptr || !error->is_string()) return std::string(unusableErrorCode);
  const auto& code = error->get_ref<const std::string&>();
  // Longer than 80 characters: counted in bytes, which is the same for the
  // ASCII codes that pass and only larger for any other text.
  if (code.size() > longestErrorCode || !std::ranges::all_of(code, isCodeCharacter)) {
    return std::string(unusableErrorCode);
  }
  return code;
}

ClipboardLiveClient::Status ClipboardLiveClient::Status::fromJson(const json::Value& value) {
  return {json::read<std::int64_t>(value, "version"), json::read<bool>(value, "supported")};
}

ClipboardLiveClient::Reply ClipboardLiveClient::Reply::fromJson(const json::Value& value) {
  return {json::read<std::int64_t>(value, "version"), json::read<bool>(value, "revoked"),
          json::read<encoding::Uuid>(value, "generation")};
}

ClipboardLiveClient::ClipboardLiveClient(Url endpoint, bool allowLoopbackHTTP, std::chrono::seconds silenceLimit)
    : endpoint_(std::move(endpoint)), silenceLimit_(silenceLimit) {
  requireRelayEndpoint(endpoint_, allowLoopbackHTTP);
}

http::HttpRequest ClipboardLiveClient::request(std::string_view path, std::optional<std::string> body,
                                               const http::CancellationToken* cancellation) const {
  const Url url =
      endpoint_.appendingPathComponent("clipboard-live").appendingPathComponent("v1").appendingPathComponent(path);
  http::HttpRequest request{body ? "POST" : "GET", url.text(), {{"Accept", "application/json"}}, {}, silenceLimit_,
                            cancellation};
  if (body) {
    request.headers.emplace_back("Content-Type", "application/json");
    request.body = bytesOf(*body);
  }
  return request;
}

Bytes ClipboardLiveClient::send(const http::HttpRequest& request, std::size_t maximum) const {
  int status = 0;
  std::optional<ClipboardLiveError> refusal;
  Bytes received;
  const http::HttpReceiver receiver{
      [&](const http::HttpResponseHead& head) {
        status = head.status;
        if (status == 404) {
          refusal = ClipboardLiveError::unavailable;  // its body is never read
          return false;
        }
        if (status != 200) maximum = smallAnswerCap;
        if (head.declaredLength && *head.declaredLength > maximum) {
          refusal = ClipboardLiveError::quota;
          return false;
        }
        return true;
      },
      [&](ByteView bytes) {
        if (bytes.size() > maximum - received.size()) {
          refusal = ClipboardLiveError::quota;
          return false;
        }
        received.insert(received.end(), bytes.begin(), bytes.end());
        return true;
      }};
  try {
    http::QuillixHTTPSessions::clipboard().perform(request, receiver);
  } catch (const http::HttpFailure& failure) {
    if (failure.error() == http::HttpError::notHttp) fail(ClipboardLiveError::invalid);
    throw;
  }
  if (refusal) fail(*refusal);
  if (status != 200) throw ClipboardLiveHTTPFailure(status, clipboardServiceErrorCode(received));
  return received;
}

bool ClipboardLiveClient::supported(const http::CancellationToken* cancellation) const {
  const Status status =
      Status::fromJson(json::parse(send(request("status", std::nullopt, cancellation), smallAnswerCap)));
  return status.supported && status.version == 1;
}

ClipboardLiveResponse ClipboardLiveClient::exchange(const ClipboardLiveConfiguration& configuration,
                                                    const ClipboardLiveBatch& body, std::uint64_t now,
                                                    const http::CancellationToken* cancellation) const {
  configuration.validate(now);
  const std::string batchJson = json::write(body.toJson());
  const auto delegate = crypto::Ed25519PrivateKey::fromSeed(configuration.delegatePrivate());
  const auto signedRequest = ClipboardLiveRequest::sign(configuration.certificate(), delegate, viewOf(batchJson), now);
  const Bytes answer =
      send(request("batch", json::write(signedRequest.toJson()), cancellation), batchAnswerCap);
  ClipboardLiveResponse response = ClipboardLiveResponse::decode(answer);
  response.validate(body.after);
  const std::optional<encoding::Uuid> published =
      body.publish ? std::optional(body.publish->event) : std::nullopt;
  if (response.accepted != published) fail(ClipboardLiveError::invalid);
  return response;
}

ClipboardLiveResponse ClipboardLiveClient::batch(const ClipboardLiveSnapshot& snapshot, std::uint64_t now,
                                                 const http::CancellationToken* cancellation) const {
  ClipboardLiveBatch body;
  body.after = snapshot.cursor.value_or(0);
  if (!snapshot.pending.empty()) body.publish = snapshot.pending.front().envelope();
  return exchange(snapshot.configuration, body, now, cancellation);
}

ClipboardLiveResponse ClipboardLiveClient::fetch(const ClipboardLiveSnapshot& snapshot, std::uint64_t after,
                                                 std::uint64_t now,
                                                 const http::CancellationToken* cancellation) const {
  ClipboardLiveBatch body;
  body.after = after;
  return exchange(snapshot.configuration, body, now, cancellation);
}

void ClipboardLiveClient::revoke(const ClipboardLiveRevocation& revocation,
                                 const http::CancellationToken* cancellation) const {
  const Reply reply = Reply::fromJson(
      json::parse(send(request("revoke", json::write(revocation.toJson()), cancellation), smallAnswerCap)));
  if (reply.version != 1 || !reply.revoked || reply.generation != revocation.generation) {
    fail(ClipboardLiveError::invalid);
  }
}

}  // namespace quillix
