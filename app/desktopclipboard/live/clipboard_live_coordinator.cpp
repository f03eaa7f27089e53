#include "app/desktopclipboard/live/clipboard_live_coordinator.h"

#include <limits>

#include "app/desktopclipboard/live/clipboard_live_grant_keys.h"
#include "app/desktopclipboard/live/clipboard_live_poll.h"
#include "platform/defaults/defaults.h"
#include "platform/dispatch/serial_queue.h"
#include "platform/pasteboard/pasteboard.h"

namespace quillix {
namespace {

constexpr double distantPast = -std::numeric_limits<double>::infinity();

}  // namespace

ClipboardLiveCoordinator& ClipboardLiveCoordinator::shared() {
  // Never released: polls in flight may still reach it at exit.
  static const auto* const coordinator = [] {
    Surroundings surroundings;
    surroundings.bridge = AutomaticClipboardBridge::processSurroundings();
    surroundings.store = new dispatch::SerialQueue(dispatch::queueLabel(".clipboard-live-store"));
    surroundings.network = new dispatch::SerialQueue(dispatch::queueLabel(".clipboard-live-network"));
    return new std::shared_ptr<ClipboardLiveCoordinator>(make(std::move(surroundings)));
  }();
  return **coordinator;
}

std::shared_ptr<ClipboardLiveCoordinator> ClipboardLiveCoordinator::make(Surroundings surroundings,
                                                                         std::unique_ptr<AutomaticClipboardBoard> board) {
  return std::shared_ptr<ClipboardLiveCoordinator>(new ClipboardLiveCoordinator(std::move(surroundings), std::move(board)));
}

ClipboardLiveCoordinator::ClipboardLiveCoordinator(Surroundings surroundings,
                                                   std::unique_ptr<AutomaticClipboardBoard> board)
    : surroundings_(std::move(surroundings)),
      bridge_(AutomaticClipboardBridge::make(surroundings_.bridge, std::move(board))),
      nextPoll_(distantPast),
      retryAfter_(distantPast),
      // A value present at launch requests nothing.
      observedReadRetry_(defaults::Defaults::appGroup().text(readRetryKey)) {}

double ClipboardLiveCoordinator::now() const { return surroundings_.bridge.clock->wallTime(); }

bool ClipboardLiveCoordinator::authorized(const std::string& scope, const std::function<bool()>& validating) const {
  if (!validating()) return false;
  const defaults::Defaults suite = defaults::Defaults::appGroup();
  return suite.boolean("clipboard-sharing-enabled") == true && suite.boolean("automatic-clipboard-enabled") == true &&
         suite.text("automatic-clipboard-scope") == scope && suite.text(clipboardLiveGrantKeys::readyScope) == scope;
}

bool ClipboardLiveCoordinator::tick(bool fullAccess, bool sensitive, std::function<bool()> validating) {
  const defaults::Defaults suite = defaults::Defaults::appGroup();
  const std::optional<std::string> scope = suite.text("automatic-clipboard-scope");
  if (!fullAccess || sensitive || !scope || !validating() || suite.boolean("clipboard-sharing-enabled") != true ||
      suite.boolean("automatic-clipboard-enabled") != true) {
    suspend();
    return false;
  }
  if (suite.text(clipboardLiveGrantKeys::readyScope) != scope) {
    // Waiting for a grant keeps the scope and the timers.
    if (currentScope_ == scope && isActive_) {
      stopPoll();
      return true;
    }
    suspend();
    return false;
  }
  const auto grant = suite.text(clipboardLiveGrantKeys::grantGeneration);
  if (grant && grant == suite.text(clipboardLiveGrantKeys::authorityBlockedGeneration)) {
    stopPoll();
    isActive_ = true;
    return true;
  }
  if (currentScope_ != scope) {
    suspend();
    currentScope_ = scope;
    supportedEndpoint_.reset();
    nextPoll_ = retryAfter_ = distantPast;
    observedVersion_.reset();
    failures_ = 0;
  }
  const std::optional<std::string> retry = suite.text(readRetryKey);
  if (retry != observedReadRetry_) {
    observedReadRetry_ = retry;
    if (retry) {
      pendingReadRetryScope_ = scope;
      nextPoll_ = retryAfter_ = distantPast;
    }
  }
  const std::int64_t version = pasteboard::general()->changeCount();
  const double at = now();
  if (!task_ && at >= retryAfter_ && !(observedVersion_ == version && at < nextPoll_)) {
    observedVersion_ = version;
    epoch_ = encoding::Uuid::random();
    task_ = std::make_shared<ClipboardLivePoll>(weak_from_this(), epoch_, *scope, std::move(validating),
                                                *surroundings_.bridge.main);
    task_->start();
  }
  return isActive_;
}

void ClipboardLiveCoordinator::stopPoll() {
  epoch_ = encoding::Uuid::random();
  if (task_) task_->cancel();
  task_.reset();
  bridge_->abandonPass();
}

void ClipboardLiveCoordinator::noteUnopened(const encoding::Uuid& generation,
                                            const std::vector<std::uint64_t>& cursors) {
  if (cursors.empty()) return;
  const std::uint64_t last = cursors.back();
  const bool told = toldUnopened_ && toldUnopened_->first == generation && toldUnopened_->second >= last;
  if (told) return;
  toldUnopened_ = {generation, last};
  unopenedNotice_ = true;
}

bool ClipboardLiveCoordinator::takeUnopenedNotice() { return std::exchange(unopenedNotice_, false); }

void ClipboardLiveCoordinator::suspend() {
  stopPoll();
  isActive_ = false;
}

}  // namespace quillix
