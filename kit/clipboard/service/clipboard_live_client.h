#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "kit/clipboard/live/clipboard_live_batch.h"
#include "kit/clipboard/live/clipboard_live_response.h"
#include "kit/clipboard/live/clipboard_live_revocation.h"
#include "kit/clipboard/state/clipboard_live_snapshot.h"
#include "platform/bytes.h"
#include "platform/encoding/uuid.h"
#include "platform/http/http_exchange.h"
#include "platform/json/json.h"
#include "platform/url/url.h"

namespace quillix {

// The HTTP client of the group's clipboard service at one endpoint, on the
// clipboard lane. Every call blocks its caller until the answer is read and
// honours the caller's cancellation token at every chunk. Failures:
// network failures and cancellation are the HTTP layer's own; a reply that
// is not HTTP is Failure<ClipboardLiveError>(invalid), 404 `unavailable`,
// an answer over its cap `quota` (declared or streamed); any other status
// than 200 is ClipboardLiveHTTPFailure; a 200 body that is not the expected
// JSON is the reader's error.
class ClipboardLiveClient {
 public:
  static constexpr std::size_t smallAnswerCap = 4'096;  // the probe, the revocation and every refusal
  // Room for 32 items of the largest wire as Base64.
  static constexpr std::size_t batchAnswerCap = 8'388'608;

  struct Status {
    std::int64_t version = 0;
    bool supported = false;
    static Status fromJson(const json::Value& value);
  };
  struct Reply {
    std::int64_t version = 0;
    bool revoked = false;
    encoding::Uuid generation;
    static Reply fromJson(const json::Value& value);
  };

  // RelayClientError::invalidEndpoint when the endpoint fails the group
  // services' rule. `silenceLimit` bounds the wait between two bytes.
  ClipboardLiveClient(Url endpoint, bool allowLoopbackHTTP,
                      std::chrono::seconds silenceLimit = std::chrono::seconds(10));

  const Url& endpoint() const { return endpoint_; }

  // Whether the endpoint serves this version of live clipboard.
  bool supported(const http::CancellationToken* cancellation = nullptr) const;
  // Publishes the first pending clip, if any, and fetches the items after
  // the snapshot's cursor; the answer is checked against what was asked.
  ClipboardLiveResponse batch(const ClipboardLiveSnapshot& snapshot, std::uint64_t now,
                              const http::CancellationToken* cancellation = nullptr) const;
  // Fetches the items after `after`, publishing nothing: for reading on past
  // an answer while the snapshot's cursor waits before a clip.
  ClipboardLiveResponse fetch(const ClipboardLiveSnapshot& snapshot, std::uint64_t after, std::uint64_t now,
                              const http::CancellationToken* cancellation = nullptr) const;
  void revoke(const ClipboardLiveRevocation& revocation,
              const http::CancellationToken* cancellation = nullptr) const;

 private:
  http::HttpRequest request(std::string_view path, std::optional<std::string> body,
                            const http::CancellationToken* cancellation) const;
  Bytes send(const http::HttpRequest& request, std::size_t maximum) const;
  ClipboardLiveResponse exchange(const ClipboardLiveConfiguration& configuration, const ClipboardLiveBatch& body,
                                 std::uint64_t now, const http::CancellationToken* cancellation) const;

  Url endpoint_;
  std::chrono::seconds silenceLimit_;
};

// The error code of a refusal's body: its "error" member when that is a
// string of at most 80 ASCII letters, digits and "_", else "request_failed".
std::string clipboardServiceErrorCode(ByteView body);

}  // namespace quillix
