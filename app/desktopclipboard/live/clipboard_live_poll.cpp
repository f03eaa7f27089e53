#include "app/desktopclipboard/live/clipboard_live_poll.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/desktopclipboard/live/apple_clipboard_live_storage.h"
#include "app/desktopclipboard/live/clipboard_live_coordinator.h"
#include "app/desktopclipboard/live/clipboard_live_grant_keys.h"
#include "kit/clipboard/live/clipboard_live_error.h"
#include "kit/clipboard/live/clipboard_live_projection.h"
#include "kit/clipboard/service/clipboard_live_client.h"
#include "kit/clipboard/service/clipboard_live_http_error.h"
#include "platform/crypto/random.h"
#include "platform/defaults/defaults.h"
#include "platform/failure.h"
#include "platform/notify/notification_center.h"
#include "platform/pasteboard/pasteboard.h"

namespace quillix {
namespace {

constexpr double busyLeasePause = 1;
constexpr double pendingPause = 0.05;
constexpr double idlePause = 3.0;
constexpr double idleSpread = 0.25;
constexpr double unavailablePause = 60;
constexpr double refusedPause = 10;
constexpr double longestPause = 60;
constexpr int mostFailures = 5;
// Read-ons of one poll: sixteen answers are as many clips as `seen` holds.
constexpr std::size_t mostReadOns = 15;

// Uniform over [0, 1], from 53 random bits.
double unitRandom() {
  std::uint64_t bits = 0;
  crypto::fillRandom(std::span(reinterpret_cast<std::uint8_t*>(&bits), sizeof bits));
  constexpr std::uint64_t top = (std::uint64_t{1} << 53) - 1;
  return static_cast<double>(bits & top) / static_cast<double>(top);
}

// The service refused this grant itself: provisioning must issue another.
bool refusesGrant(const ClipboardLiveHTTPFailure& refusal) {
  switch (refusal.status()) {
    case 401:
    case 403:
      return true;
    case 409:
      return refusal.code() == "live_grant_conflict";
    case 410:
      return refusal.code() == "live_certificate_expired" || refusal.code() == "device_removed" ||
             refusal.code() == "device_inactive";
    default:
      return false;
  }
}

// The cursor and the ids of the clip list: what other processes compare.
std::string cacheGeneration(const ClipboardLiveSnapshot& fresh, const std::vector<ReceivedClipboard>& clips) {
  std::string generation = std::to_string(fresh.cursor.value_or(0)) + ":";
  for (std::size_t i = 0; i < clips.size(); ++i) generation += (i ? ":" : "") + clips[i].id.text();
  return generation;
}

}  // namespace

ClipboardLivePoll::ClipboardLivePoll(std::weak_ptr<ClipboardLiveCoordinator> coordinator, encoding::Uuid epoch,
                                     std::string scope, std::function<bool()> validating,
                                     dispatch::DispatchQueue& main)
    : coordinator_(std::move(coordinator)),
      epoch_(epoch),
      scope_(std::move(scope)),
      validating_(std::move(validating)),
      main_(main) {}

template <typename Work, typename Then>
void ClipboardLivePoll::hop(dispatch::DispatchQueue& queue, Work work, Then then) {
  queue.async([self = shared_from_this(), work = std::move(work), then = std::move(then)]() mutable {
    using Result = decltype(work());
    std::optional<Result> result;
    std::exception_ptr failure;
    try {
      result.emplace(work());
    } catch (...) {
      failure = std::current_exception();
    }
    self->main_.async([self, result = std::move(result), failure, then = std::move(then)]() mutable {
      const auto coordinator = self->coordinator_.lock();
      if (!coordinator) return;
      if (failure) return self->failed(*coordinator, failure);
      then(*coordinator, std::move(*result));
    });
  });
}

bool ClipboardLivePoll::current(const ClipboardLiveCoordinator& coordinator) const {
  return !cancellation_->cancelled() && coordinator.epoch_ == epoch_ &&
         coordinator.authorized(scope_, validating_);
}

void ClipboardLivePoll::start() {
  const auto coordinator = coordinator_.lock();
  if (!coordinator) return;
  const std::uint64_t now = coordinator->surroundings_.bridge.clock->now();
  hop(
      *coordinator->surroundings_.store,
      [this, now] {
        store_.emplace(AppleClipboardLiveStorage::store(false));
        return store_->snapshot(scope_, now);
      },
      [this](ClipboardLiveCoordinator& c, std::optional<ClipboardLiveSnapshot> snapshot) {
        if (!current(c) || !snapshot) return end(c);
        snapshot_ = std::move(snapshot);
        generation_ = snapshot_->configuration.certificate().generation;
        endpoint_ = snapshot_->configuration.endpoint();
        const Url endpoint = *endpoint_;
        if (c.supportedEndpoint_ == endpoint) return probed(c);
        hop(
            *c.surroundings_.network,
            [endpoint, cancellation = cancellation_] {
              if (!ClipboardLiveClient(endpoint, false).supported(cancellation.get())) {
                fail(ClipboardLiveError::unavailable);
              }
              return true;
            },
            [this, endpoint](ClipboardLiveCoordinator& c, bool) {
              if (!current(c)) return end(c);
              c.supportedEndpoint_ = endpoint;
              probed(c);
            });
      });
}

namespace {

sync::AutomaticClipboardSession sessionOf(const std::string& scope, const ClipboardLiveSnapshot& snapshot,
                                          std::uint64_t now) {
  const ClipboardLiveCertificate& certificate = snapshot.configuration.certificate();
  return {scope, certificate.parent,
          ClipboardLiveProjection::merge(snapshot.received, {}, certificate.group, certificate.epoch, now),
          !snapshot.pending.empty()};
}

}  // namespace

void ClipboardLivePoll::probed(ClipboardLiveCoordinator& c) {
  c.isActive_ = true;
  if (c.pendingReadRetryScope_ == scope_) {
    c.bridge_->requestReadRetry();
    c.pendingReadRetryScope_.reset();
  }
  stage(c);
}

void ClipboardLivePoll::stage(ClipboardLiveCoordinator& c) {
  const std::uint64_t now = c.surroundings_.bridge.clock->now();
  const auto upload = c.bridge_->prepare(sessionOf(scope_, *snapshot_, now), false);
  if (!upload) return claim(c);
  const std::int64_t version = pasteboard::general()->changeCount();
  hop(
      *c.surroundings_.store,
      [this, text = upload->text, version, now] {
        store_->enqueue(text, scope_, version, now);
        return true;
      },
      [this, upload = *upload](ClipboardLiveCoordinator& c, bool) {
        if (!current(c)) return end(c);
        c.bridge_->queued(upload, false);
        claim(c);
      });
}

void ClipboardLivePoll::claim(ClipboardLiveCoordinator& c) {
  const std::uint64_t now = c.surroundings_.bridge.clock->now();
  hop(
      *c.surroundings_.store, [this, now] { return store_->claim(scope_, now); },
      [this](ClipboardLiveCoordinator& c, std::optional<ClipboardLiveSnapshot> leased) {
        if (!leased) {
          // Another poll exchanges a batch now; ours follows shortly.
          if (c.epoch_ == epoch_) c.nextPoll_ = c.now() + busyLeasePause;
          return end(c);
        }
        lease_ = leased->lease;
        snapshot_ = std::move(leased);
        if (!current(c)) return end(c);
        c.bridge_->begin();
        exchange(c);
      });
}

void ClipboardLivePoll::exchange(ClipboardLiveCoordinator& c) {
  const std::uint64_t now = c.surroundings_.bridge.clock->now();
  hop(
      *c.surroundings_.network,
      [endpoint = *endpoint_, leased = *snapshot_, now, cancellation = cancellation_] {
        return ClipboardLiveClient(endpoint, false).batch(leased, now, cancellation.get());
      },
      [this, now](ClipboardLiveCoordinator& c, ClipboardLiveResponse response) {
        if (!current(c)) return end(c);
        hop(
            *c.surroundings_.store,
            [this, response = std::move(response), now] {
              const std::optional<encoding::Uuid> published =
                  snapshot_->pending.empty() ? std::nullopt : std::optional(snapshot_->pending.front().id());
              return Step{store_->apply(response, *snapshot_, published, now), store_->snapshot(scope_, now)};
            },
            [this](ClipboardLiveCoordinator& c, Step step) { applied(c, std::move(step), 0); });
      });
}

void ClipboardLivePoll::applied(ClipboardLiveCoordinator& c, Step step, std::size_t readOns) {
  if (generation_) c.noteUnopened(*generation_, step.applied.unopened);
  received_ += static_cast<std::size_t>(step.applied.items);
  if (!current(c) || !step.fresh) return end(c);
  if (step.applied.readOnAfter && readOns < mostReadOns) {
    return readOn(c, *step.applied.readOnAfter, readOns + 1, std::move(*step.fresh));
  }
  write(c, std::move(*step.fresh), received_);
}

void ClipboardLivePoll::readOn(ClipboardLiveCoordinator& c, std::uint64_t after, std::size_t readOns,
                               ClipboardLiveSnapshot fresh) {
  const std::uint64_t now = c.surroundings_.bridge.clock->now();
  hop(
      *c.surroundings_.store, [this, now] { return store_->claim(scope_, now); },
      [this, after, readOns, now, fresh = std::move(fresh)](ClipboardLiveCoordinator& c,
                                                             std::optional<ClipboardLiveSnapshot> leased) mutable {
        const bool leasedAgain = leased.has_value();
        if (leasedAgain) {
          lease_ = leased->lease;
          snapshot_ = std::move(leased);
        }
        if (!current(c)) return end(c);
        // Another poller holds the lease and reads on itself; what this poll
        // took in so far is written.
        if (!leasedAgain) return write(c, std::move(fresh), received_);
        hop(
            *c.surroundings_.network,
            [endpoint = *endpoint_, leased = *snapshot_, after, now, cancellation = cancellation_] {
              return ClipboardLiveClient(endpoint, false).fetch(leased, after, now, cancellation.get());
            },
            [this, after, readOns, now](ClipboardLiveCoordinator& c, ClipboardLiveResponse response) {
              if (!current(c)) return end(c);
              hop(
                  *c.surroundings_.store,
                  [this, response = std::move(response), after, now] {
                    return Step{store_->applyReadOn(response, *snapshot_, after, now), store_->snapshot(scope_, now)};
                  },
                  [this, readOns](ClipboardLiveCoordinator& c, Step step) { applied(c, std::move(step), readOns); });
            });
      });
}

void ClipboardLivePoll::write(ClipboardLiveCoordinator& c, ClipboardLiveSnapshot fresh, std::size_t received) {
  const std::uint64_t now = c.surroundings_.bridge.clock->now();
  auto check = [weak = coordinator_, epoch = epoch_, scope = scope_, validating = validating_] {
    const auto coordinator = weak.lock();
    return coordinator && coordinator->epoch_ == epoch && coordinator->authorized(scope, validating);
  };
  auto session = sessionOf(scope_, fresh, now);
  c.bridge_->finish(session, static_cast<int>(received), now, std::move(check),
                    [self = shared_from_this(), fresh = std::move(fresh)] {
                      const auto coordinator = self->coordinator_.lock();
                      if (!coordinator) return;
                      if (!self->current(*coordinator)) return self->end(*coordinator);
                      self->succeeded(*coordinator, fresh);
                    });
}

void ClipboardLivePoll::succeeded(ClipboardLiveCoordinator& c, const ClipboardLiveSnapshot& fresh) {
  const ClipboardLiveCertificate& certificate = fresh.configuration.certificate();
  const auto clips = ClipboardLiveProjection::merge(fresh.received, {}, certificate.group, certificate.epoch,
                                                    c.surroundings_.bridge.clock->now());
  const std::string generation = cacheGeneration(fresh, clips);
  defaults::Defaults suite = defaults::Defaults::appGroup();
  if (suite.text(ClipboardLiveCoordinator::cacheGenerationKey) != generation) {
    try {
      suite.set(ClipboardLiveCoordinator::cacheGenerationKey, generation);
    } catch (...) {
      // The readers still hear of the change.
    }
    notify::NotificationCenter::defaultCenter().post(ClipboardLiveCoordinator::updatedNotification);
  }
  c.failures_ = 0;
  c.retryAfter_ = -std::numeric_limits<double>::infinity();
  c.nextPoll_ = c.now() + (fresh.pending.empty() ? idlePause + idleSpread * unitRandom() : pendingPause);
  end(c);
}

void ClipboardLivePoll::releaseLease(ClipboardLiveCoordinator& c) {
  if (!lease_ || !store_) return;
  // Nobody waits for the release; a lease it misses runs out by itself.
  c.surroundings_.store->async([store = *store_, lease = *lease_, scope = scope_] {
    try {
      store.release(lease, scope);
    } catch (...) {
    }
  });
  lease_.reset();
}

void ClipboardLivePoll::end(ClipboardLiveCoordinator& c) {
  releaseLease(c);
  if (c.epoch_ == epoch_) c.task_.reset();
}

void ClipboardLivePoll::blockGrant() const {
  if (!generation_) return;
  defaults::Defaults suite = defaults::Defaults::appGroup();
  if (suite.text(clipboardLiveGrantKeys::grantGeneration) != generation_->text()) return;
  try {
    suite.set(clipboardLiveGrantKeys::authorityBlockedGeneration, generation_->text());
    suite.set(clipboardLiveGrantKeys::needsRefresh, true);
  } catch (...) {
    // The next refusal tries again.
  }
}

void ClipboardLivePoll::failed(ClipboardLiveCoordinator& c, const std::exception_ptr& failure) {
  releaseLease(c);
  if (c.epoch_ != epoch_) return;
  c.bridge_->abandonPass();
  c.failures_ = std::min(c.failures_ + 1, mostFailures);
  double pause = std::min(std::pow(2.0, c.failures_), longestPause);
  try {
    std::rethrow_exception(failure);
  } catch (const Failure<ClipboardLiveError>& error) {
    if (error.error() == ClipboardLiveError::unavailable) {
      pause = unavailablePause;
      c.supportedEndpoint_.reset();
    }
  } catch (const ClipboardLiveHTTPFailure& refusal) {
    if (refusesGrant(refusal)) {
      pause = refusedPause;
      blockGrant();
    }
  } catch (...) {
  }
  c.retryAfter_ = c.now() + pause;
  c.task_.reset();
}

}  // namespace quillix
