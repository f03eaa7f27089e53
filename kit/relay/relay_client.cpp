#include "kit/relay/relay_client.h"

#include "kit/relay/endpoint_rule.h"
#include "kit/relay/relay_client_error.h"
#include "platform/http/http_error.h"
#include "platform/http/http_sessions.h"
#include "platform/json/json_members.h"
#include "platform/json/json_read.h"

namespace quillix {

RelayClient::RelayClient(Url endpoint, bool allowLoopbackHTTP) : endpoint_(std::move(endpoint)) {
  requireRelayEndpoint(endpoint_, allowLoopbackHTTP);
}

Bytes RelayClient::request(const std::string& method, const std::vector<std::string>& path, ByteView body,
                           std::size_t maximum, const http::CancellationToken* cancellation) const {
  Url url = endpoint_;
  for (const std::string& component : path) url = url.appendingPathComponent(component);
  const http::HttpRequest request{method,
                                  url.text(),
                                  {{"Content-Type", "application/json"}, {"Accept", "application/json"}},
                                  Bytes(body.begin(), body.end()),
                                  std::chrono::seconds(15),
                                  cancellation};
  std::optional<RelayClientFailure> refusal;
  Bytes received;
  const http::HttpReceiver receiver{
      [&](const http::HttpResponseHead& head) {
        if (head.status != 200) {
          refusal.emplace(RelayClientError::httpStatus, head.status);
          return false;
        }
        if (head.declaredLength && *head.declaredLength > maximum) {
          refusal.emplace(RelayClientError::responseTooLarge);
          return false;
        }
        if (head.declaredLength && *head.declaredLength >= 1) received.reserve(*head.declaredLength);
        return true;
      },
      [&](ByteView bytes) {
        const std::size_t room = maximum - received.size();
        received.insert(received.end(), bytes.begin(), bytes.begin() + std::min(room, bytes.size()));
        if (bytes.size() > room) {
          refusal.emplace(RelayClientError::responseTooLarge);
          return false;
        }
        return true;
      }};
  try {
    http::QuillixHTTPSessions::relay().perform(request, receiver);
  } catch (const http::HttpFailure& failure) {
    if (failure.error() == http::HttpError::notHttp) throw RelayClientFailure(RelayClientError::invalidResponse);
    throw;
  }
  if (refusal) throw *refusal;
  return received;
}

void RelayClient::accepted(ByteView body, const std::optional<encoding::Uuid>& event) {
  const json::Value reply = json::parseMembers(body, {"accepted", "event"});
  const bool isAccepted = json::read<bool>(reply, "accepted");
  const json::Value* eventValue = json::findMember(reply, "event");
  std::optional<encoding::Uuid> named;
  if (eventValue != nullptr && !eventValue->is_null()) named = json::read<encoding::Uuid>(*eventValue);
  if (!isAccepted) throw RelayClientFailure(RelayClientError::invalidResponse);
  if (event && named != event) throw RelayClientFailure(RelayClientError::invalidResponse);
}

}  // namespace quillix
