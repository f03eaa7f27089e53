#include "platform/http/http_exchange.h"

namespace quillix::http {

// The wake-ups run under the lock, so that none runs once its subscription
// has gone, whatever its owner then frees.
void CancellationToken::cancel() {
  std::lock_guard guard(lock_);
  cancelled_.store(true);
  for (const auto& [id, wake] : wakers_) wake();
}

CancellationToken::Subscription CancellationToken::onCancel(std::function<void()> wake) const {
  std::lock_guard guard(lock_);
  const std::uint64_t id = ++lastId_;
  if (cancelled_.load()) {
    wake();
  } else {
    wakers_.emplace(id, std::move(wake));
  }
  return Subscription(*this, id);
}

void CancellationToken::unsubscribe(std::uint64_t id) const {
  std::lock_guard guard(lock_);
  wakers_.erase(id);
}

}  // namespace quillix::http
