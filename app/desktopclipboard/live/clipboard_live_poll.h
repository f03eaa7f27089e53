#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "kit/clipboard/live/clipboard_live_response.h"
#include "kit/clipboard/state/clipboard_live_snapshot.h"
#include "kit/clipboard/state/clipboard_live_store.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/encoding/uuid.h"
#include "platform/http/http_exchange.h"
#include "platform/url/url.h"

namespace quillix {

class ClipboardLiveCoordinator;

// One poll of the live clipboard coordinator: a chain of steps on the main
// queue, whose store operations run on the store queue and whose calls of
// the clipboard service run on the network queue. After every wait it goes
// on only while it is current (not cancelled, the coordinator's epoch still
// its own, still authorised); it changes the coordinator's state only then.
class ClipboardLivePoll final : public std::enable_shared_from_this<ClipboardLivePoll> {
 public:
  ClipboardLivePoll(std::weak_ptr<ClipboardLiveCoordinator> coordinator, encoding::Uuid epoch, std::string scope,
                    std::function<bool()> validating, dispatch::DispatchQueue& main);

  void start();
  // Ends a call in flight; the poll stops at its next step.
  void cancel() { cancellation_->cancel(); }

 private:
  // Runs `work` on `queue` and `then` with its result back on the main
  // queue; a failure goes to the failure handling instead.
  template <typename Work, typename Then>
  void hop(dispatch::DispatchQueue& queue, Work work, Then then);

  bool current(const ClipboardLiveCoordinator& coordinator) const;
  void probed(ClipboardLiveCoordinator& coordinator);
  void stage(ClipboardLiveCoordinator& coordinator);
  void claim(ClipboardLiveCoordinator& coordinator);
  // An answer folded into the store, and the state it left.
  struct Step {
    ClipboardLiveStore::Applied applied;
    std::optional<ClipboardLiveSnapshot> fresh;
  };
  void exchange(ClipboardLiveCoordinator& coordinator);
  void applied(ClipboardLiveCoordinator& coordinator, Step step, std::size_t readOns);
  // Fetches past the last answer under a new lease while the cursor waits;
  // `fresh` is the state the last answer left.
  void readOn(ClipboardLiveCoordinator& coordinator, std::uint64_t after, std::size_t readOns,
              ClipboardLiveSnapshot fresh);
  void write(ClipboardLiveCoordinator& coordinator, ClipboardLiveSnapshot fresh, std::size_t received);
  void succeeded(ClipboardLiveCoordinator& coordinator, const ClipboardLiveSnapshot& fresh);
  void end(ClipboardLiveCoordinator& coordinator);
  void failed(ClipboardLiveCoordinator& coordinator, const std::exception_ptr& failure);
  void releaseLease(ClipboardLiveCoordinator& coordinator);
  void blockGrant() const;

  std::weak_ptr<ClipboardLiveCoordinator> coordinator_;
  encoding::Uuid epoch_;
  std::string scope_;
  std::function<bool()> validating_;
  dispatch::DispatchQueue& main_;
  std::shared_ptr<http::CancellationToken> cancellation_ = std::make_shared<http::CancellationToken>();

  std::optional<ClipboardLiveStore> store_;
  std::optional<ClipboardLiveSnapshot> snapshot_;  // the first, then the leased one
  std::optional<Url> endpoint_;
  std::optional<encoding::Uuid> generation_;       // of the grant, once known
  std::optional<encoding::Uuid> lease_;
  std::size_t received_ = 0;  // items of every answer of this poll
};

}  // namespace quillix
