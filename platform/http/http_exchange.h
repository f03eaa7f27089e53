#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/bytes.h"

namespace quillix::http {

// Set from any thread to stop an exchange; observed while it runs.
class CancellationToken {
 public:
  void cancel() { cancelled_.store(true); }
  bool cancelled() const { return cancelled_.load(); }

 private:
  std::atomic<bool> cancelled_{false};
};

struct HttpRequest {
  std::string method;
  std::string url;  // exactly what goes on the wire
  std::vector<std::pair<std::string, std::string>> headers;
  Bytes body;
  // The longest silence allowed between bytes; none: no limit beyond the lane's.
  std::optional<std::chrono::seconds> silenceLimit;
  const CancellationToken* cancellation = nullptr;
};

struct HttpResponseHead {
  int status = 0;
  std::optional<std::uint64_t> declaredLength;
};

// What the caller does with the answer as it arrives. Both run on the lane's
// own thread while the caller waits; returning false stops the exchange at
// once, which is no failure.
struct HttpReceiver {
  std::function<bool(const HttpResponseHead&)> head;
  // Bytes in order; a chunk may be taken in part by stopping.
  std::function<bool(ByteView)> body;
};

}  // namespace quillix::http
