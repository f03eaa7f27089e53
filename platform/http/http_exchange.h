#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/bytes.h"

namespace quillix::http {

// Set from any thread to stop an exchange; observed while it runs, and
// waking whatever waits on the exchange's behalf.
class CancellationToken {
 public:
  // Ends the wake-up it was given for when it goes.
  class Subscription {
   public:
    Subscription(const CancellationToken& token, std::uint64_t id) : token_(&token), id_(id) {}
    Subscription(Subscription&& other) noexcept : token_(std::exchange(other.token_, nullptr)), id_(other.id_) {}
    Subscription& operator=(Subscription&&) = delete;
    ~Subscription() {
      if (token_ != nullptr) token_->unsubscribe(id_);
    }

   private:
    const CancellationToken* token_;
    std::uint64_t id_;
  };

  void cancel();
  bool cancelled() const { return cancelled_.load(); }
  // `wake` runs on the cancelling thread when the token is cancelled while
  // the subscription lives, or at once when it is cancelled already; never
  // after the subscription has gone. It must not use the token.
  [[nodiscard]] Subscription onCancel(std::function<void()> wake) const;

 private:
  void unsubscribe(std::uint64_t id) const;

  std::atomic<bool> cancelled_{false};
  mutable std::mutex lock_;
  mutable std::map<std::uint64_t, std::function<void()>> wakers_;
  mutable std::uint64_t lastId_ = 0;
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
