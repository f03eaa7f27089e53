#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/desktopclipboard/automatic/automatic_clipboard_bridge.h"
#include "app/desktopclipboard/live/live_clipboard_coordinator_port.h"
#include "platform/clock/clock.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/encoding/uuid.h"
#include "platform/url/url.h"

namespace quillix {

class ClipboardLivePoll;

// This device's driver of live clipboard sharing: ticked every second, it
// polls the group's clipboard service by its own timers and back-off,
// publishes what the user copied and lets its bridge write what other
// devices copied. It marks a grant the service refused, so that provisioning
// issues a new one. Main thread only; errors never leave it.
class ClipboardLiveCoordinator final : public LiveClipboardCoordinatorPort,
                                       public std::enable_shared_from_this<ClipboardLiveCoordinator> {
 public:
  static constexpr const char* updatedNotification = "QuillixClipboardLiveUpdated";
  // A changed value asks for a poll at once with a fresh pasteboard read.
  static constexpr const char* readRetryKey = "clipboard-live-read-retry-generation";
  static constexpr const char* cacheGenerationKey = "clipboard-live-cache-generation";

  struct Surroundings {
    AutomaticClipboardBridge::Surroundings bridge;  // its clock and main queue are the coordinator's
    dispatch::DispatchQueue* store = nullptr;       // serial, utility: the live store's operations
    dispatch::DispatchQueue* network = nullptr;     // the client's calls
  };

  // The process's coordinator, made on first use over the main queue.
  static ClipboardLiveCoordinator& shared();
  static std::shared_ptr<ClipboardLiveCoordinator> make(Surroundings surroundings,
                                                        std::unique_ptr<AutomaticClipboardBoard> board = nullptr);

  bool tick(bool fullAccess, bool sensitive, std::function<bool()> validating) override;
  bool isActive() const override { return isActive_; }
  bool takeUnopenedNotice() override;
  // Stops polling and forgets the bridge's pass.
  void suspend();

  // Times of the next polls, in wall-clock seconds.
  double nextPoll() const { return nextPoll_; }
  double retryAfter() const { return retryAfter_; }
  int failures() const { return failures_; }
  // A poll is under way.
  bool polling() const { return task_ != nullptr; }

 private:
  friend class ClipboardLivePoll;

  explicit ClipboardLiveCoordinator(Surroundings surroundings, std::unique_ptr<AutomaticClipboardBoard> board);

  bool authorized(const std::string& scope, const std::function<bool()>& validating) const;
  // Ends the running poll; the scope and the timers stay.
  void stopPoll();
  // A poll under `generation` met items at these cursors that never open;
  // those past the ones noted before make a notice.
  void noteUnopened(const encoding::Uuid& generation, const std::vector<std::uint64_t>& cursors);
  double now() const;

  Surroundings surroundings_;
  std::shared_ptr<AutomaticClipboardBridge> bridge_;
  std::shared_ptr<ClipboardLivePoll> task_;
  encoding::Uuid epoch_ = encoding::Uuid::random();
  double nextPoll_;
  double retryAfter_;
  std::optional<std::int64_t> observedVersion_;
  std::optional<std::string> currentScope_;
  int failures_ = 0;
  std::optional<Url> supportedEndpoint_;
  std::optional<std::string> pendingReadRetryScope_;
  std::optional<std::string> observedReadRetry_;
  bool isActive_ = false;
  // The grant generation and the last cursor of an unopened item told of:
  // an item served again while a later one waits is not told twice.
  std::optional<std::pair<encoding::Uuid, std::uint64_t>> toldUnopened_;
  bool unopenedNotice_ = false;
};

}  // namespace quillix
