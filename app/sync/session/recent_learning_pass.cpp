#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/coordination/local_learning_coordinator.h"
#include "app/coordination/recency/apple_recency_bridge.h"
#include "app/sync/session/device_sync_session.h"
#include "kit/identity/pairing/group_setup.h"
#include "kit/identity/replica/replica_store_error.h"
#include "kit/learning/capacity/learning_capacity_profile.h"
#include "kit/learning/input_data_error.h"
#include "kit/learning/publication/learning_publication.h"
#include "kit/learning/recency/recent_learning_clock.h"
#include "kit/learning/recency/recent_learning_model.h"
#include "kit/learning/recency/recent_learning_policy.h"
#include "kit/learningsync/recent_learning_client.h"
#include "kit/learningsync/recent_learning_envelope.h"
#include "kit/learningsync/recent_learning_http_transport.h"
#include "kit/learningsync/recent_learning_sync_error.h"
#include "platform/crypto/crypto_error.h"
#include "platform/crypto/sha256.h"
#include "platform/failure.h"

namespace quillix::sync {
namespace {

constexpr std::uint64_t kFailureBackOff = 30;
constexpr std::uint64_t kUnsupportedBackOff = 300;
constexpr std::uint64_t kNextPass = 600;
constexpr std::uint64_t kRepublishInterval = 86'400;
constexpr int kPullsPerPass = 64;
// The most known snapshots a pull may name.
constexpr std::size_t kKnownSnapshotsLimit = 64;
constexpr const char* kCloudLearningEnabled = "cloud-learning-enabled";

const std::vector<std::string>& helloRoles() {
  static const std::vector<std::string> roles{"desktop", "ime"};
  return roles;
}

// The refusals of an envelope that no later pass could open either: its
// time, context, form, content or seal. Anything else is a failed exchange.
bool unopenable(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const Failure<RecentLearningSyncError>& failure) {
    return failure.error() == RecentLearningSyncError::invalidTime ||
           failure.error() == RecentLearningSyncError::wrongContext ||
           failure.error() == RecentLearningSyncError::invalidWire;
  } catch (const Failure<InputDataError>&) {
    return true;
  } catch (const Failure<crypto::CryptoError>& failure) {
    return failure.error() == crypto::CryptoError::authenticationFailure;
  } catch (...) {
    return false;
  }
}

// The envelope's archive, or none when it can never be opened.
std::optional<Bytes> openedOrRefused(const RecentLearningEnvelope& envelope, const GroupSetup& setup,
                                     std::uint64_t now, const RecentLearningPolicy& policy) {
  try {
    return envelope.open(setup, now, policy);
  } catch (...) {
    if (unopenable(std::current_exception())) return std::nullopt;
    throw;
  }
}

std::uint64_t epochOf(const GroupSetup& setup) { return setup.membership().statement().epoch; }

// The recency file keeps an empty archive once a clock was accepted: a
// device that dated nothing has nothing to publish.
bool holdsNothing(const Bytes& archive, const RecentLearningPolicy& policy) {
  return archive == RecentLearningModel(LearningCapacityProfiles::expanded10000()).exported(policy);
}

}  // namespace

// One pass, from the moment it is due. The session's mutex is held except
// around each exchange with the service; every write after an exchange runs
// under the round's lease and re-tests the group (and, where it depends on
// the membership, the epoch) first.
class RecentLearningPass {
 public:
  RecentLearningPass(DeviceSyncSession& session, DeviceSyncSession::Lock& lock, const encoding::Uuid& group,
                     SecureReplicaStore& store, const SyncConsentGate::Lease& lease,
                     const std::filesystem::path& shared)
      : session_(session),
        lock_(lock),
        group_(group),
        store_(store),
        lease_(lease),
        bridge_(shared, *session.services_.clock) {}

  void run() {
    try {
      exchange();
    } catch (...) {
      failed(std::current_exception());
    }
  }

 private:
  void exchange() {
    guardedCheck();
    identity_.emplace(session_.context(false).identity);
    setup_.emplace(store_.group(group_));
    epoch_ = epochOf(*setup_);

    if (!configuration().endpoint) return;
    endpoint_ = configuration().endpoint;
    client_.emplace(std::make_shared<RecentLearningHTTPTransport>(*endpoint_, false), *session_.services_.clock);

    const bool cacheValid = configuration().recencyCacheGroup == group_ && configuration().recencyCacheEpoch == epoch_ &&
                            bridge_.archive(group_, epoch_).has_value();
    const bool sameEndpoint = configuration().conditionalRecencyEndpoint == endpoint_;
    const std::optional<std::string> knownEvent =
        cacheValid && sameEndpoint ? configuration().recencyOwnEvent : std::nullopt;

    const TimedRecentLearningStatus hello = DeviceSyncSession::unlocked(
        lock_, [&] { return client_->hello(*setup_, *identity_, helloRoles(), now(), knownEvent); });
    if (!hello.status.ready) {
      session_.recencyRetryAfter_ = now() + kFailureBackOff;
      suspend();
      return;
    }
    hello_ = hello.status;
    policy_.emplace(hello_.referenceDay, kRecencyWindowDays);

    const bool ownSnapshotHeld = adoptClock(hello, cacheValid);
    push(ownSnapshotHeld);
    pull();
    guardedWrite(true, [&] {
      configuration().lastRecencyCompatibilitySuccessAt = now();
      configuration().recencyCompatibilityGroup = group_;
      configuration().recencyCompatibilityEpoch = epoch_;
      session_.save();
    });
    session_.recencyRetryAfter_ = now() + kNextPass;
  }

  // The server's time becomes the recency clock, and this device's snapshot
  // as the server holds it is merged back. False when the server holds no
  // snapshot of this device that could be opened, so a fresh one is pushed.
  bool adoptClock(const TimedRecentLearningStatus& hello, bool cacheValid) {
    const std::optional<std::string> boot = AppleRecencyBridge::bootSession(*session_.services_.clock);
    if (!boot) fail(InputDataError::invalidRecord);
    const double serverTime = static_cast<double>(hello_.serverTime);
    // The anchor must make a clock before anything is dated by it.
    [[maybe_unused]] const RecentLearningClock anchor(serverTime, hello.responseUptime, *boot);
    const std::optional<Bytes> own =
        hello_.envelope ? openedOrRefused(*hello_.envelope, *setup_, now(), *policy_) : std::nullopt;
    guardedWrite(true, [&] {
      bridge_.acceptAuthenticated(group_, epoch_, *policy_, serverTime, hello.responseUptime);
      if (own && !bridge_.mergeIfCurrent(*own, group_, epoch_)) fail(InputDataError::invalidRecord);
      SyncConfiguration& c = configuration();
      if (!cacheValid) {
        c.recencyOwnEvent.reset();
        c.recencyPeerEvents.emplace();
      }
      c.recencyCacheGroup = group_;
      c.recencyCacheEpoch = epoch_;
      if (hello_.conditionalSnapshots == true) {
        c.conditionalRecencyEndpoint = endpoint_;
      } else {
        c.conditionalRecencyEndpoint.reset();
      }
      if (own) c.recencyOwnEvent = hello_.publishedEvent;
      session_.save();
    });
    return !hello_.publishedEvent.empty() && (!hello_.envelope || own);
  }

  void push(bool ownSnapshotHeld) {
    const std::optional<Bytes> archive = bridge_.archive(group_, epoch_);
    if (!archive || holdsNothing(*archive, *policy_)) return;
    const Bytes digest = crypto::sha256(*archive);
    const SyncConfiguration& c = configuration();
    const std::uint64_t at = now();
    const bool pushedRecently = c.lastRecencyPublishAt && at >= *c.lastRecencyPublishAt &&
                                at - *c.lastRecencyPublishAt < kRepublishInterval;
    if (ownSnapshotHeld && pushedRecently &&
        !LearningPublication::needed(digest, group_, epoch_, c.lastRecencyDigest, c.lastRecencyGroup,
                                     c.lastRecencyEpoch)) {
      return;
    }

    guardedCheck();
    const RecentLearningEnvelope envelope = RecentLearningEnvelope::seal(*archive, *setup_, *identity_, now(), *policy_);
    const TimedRecentLearningStatus pushed = DeviceSyncSession::unlocked(
        lock_, [&] { return client_->push(envelope, hello_.publishedEvent, *setup_, *identity_, now()); });
    if (!pushed.status.ready || pushed.status.referenceDay != hello_.referenceDay) {
      fail(RecentLearningSyncError::invalidTime);
    }
    guardedWrite(true, [&] {
      SyncConfiguration& c = configuration();
      c.lastRecencyDigest = digest;
      c.lastRecencyGroup = group_;
      c.lastRecencyEpoch = epoch_;
      c.lastRecencyPublishAt = now();
      c.recencyOwnEvent = envelope.event.text();
      session_.save();
    });
  }

  // The other devices' snapshots, one a pull. One that can never be opened
  // is recorded as seen and passed over: the service keeps offering each
  // device's latest, so stopping there would hold back every later one.
  void pull() {
    std::string cursor;
    for (int page = 0; page < kPullsPerPass; ++page) {
      guardedCheck();
      const std::optional<RecentLearningClient::KnownSnapshots> known = knownSnapshots();
      const TimedRecentLearningStatus pulled = DeviceSyncSession::unlocked(
          lock_, [&] { return client_->pull(cursor, *setup_, *identity_, now(), known); });
      if (!pulled.status.ready) fail(RecentLearningSyncError::notReady);
      if (pulled.status.referenceDay != hello_.referenceDay) fail(RecentLearningSyncError::invalidTime);
      if (!pulled.status.envelope) return;
      const RecentLearningEnvelope& envelope = *pulled.status.envelope;
      const std::optional<Bytes> archive = openedOrRefused(envelope, *setup_, now(), *policy_);
      guardedWrite(true, [&] {
        if (archive && !bridge_.mergeIfCurrent(*archive, group_, epoch_)) fail(InputDataError::invalidRecord);
        if (auto& peers = configuration().recencyPeerEvents) (*peers)[envelope.sender.text()] = envelope.event.text();
        session_.save();
      });
      cursor = pulled.status.next.value_or("");
    }
  }

  // What the service may leave out, once it said it answers conditionally.
  // A record beyond what one pull may name is not sent at all: the service
  // then offers everything, which costs pulls but loses nothing.
  std::optional<RecentLearningClient::KnownSnapshots> knownSnapshots() const {
    const auto& peers = session_.configuration_.recencyPeerEvents;
    if (hello_.conditionalSnapshots != true || !peers || peers->size() > kKnownSnapshotsLimit) return std::nullopt;
    return *peers;
  }

  // Whatever was written stays; the pass backs off unless the group is gone.
  void failed(const std::exception_ptr& error) {
    if (configuration().group != group_) return;
    std::uint64_t backOff = kFailureBackOff;
    try {
      std::rethrow_exception(error);
    } catch (const RecentLearningSyncStatusFailure& failure) {
      if (failure.status() == 400) forgetConditionalEndpoint();
    } catch (const Failure<RecentLearningSyncError>& failure) {
      if (failure.error() == RecentLearningSyncError::unsupported) backOff = kUnsupportedBackOff;
    } catch (...) {
    }
    session_.recencyRetryAfter_ = now() + backOff;
    suspend();
  }

  void forgetConditionalEndpoint() {
    configuration().conditionalRecencyEndpoint.reset();
    try {
      session_.save();
    } catch (const std::exception&) {
      // Forgotten in memory; the next save writes it.
    }
  }

  // Recency stops being dated until the server's time is accepted again.
  void suspend() const {
    try {
      bridge_.suspend();
    } catch (const std::exception&) {
      // Nothing to add to the failure this follows (a reset since the pass
      // began already keeps the file from being dated by this bridge).
    }
  }

  void guardedCheck() const {
    session_.authorization_.withLease(lease_, [&](const SyncConsent& consent) { requireGroup(consent, false); });
  }

  template <typename Body>
  void guardedWrite(bool membership, Body&& body) {
    session_.authorization_.withLease(lease_, [&](const SyncConsent& consent) {
      requireGroup(consent, membership);
      body();
    });
  }

  void requireGroup(const SyncConsent& consent, bool membership) const {
    if (!consent.learning || session_.configuration_.group != group_) fail(ReplicaStoreError::changedState);
    if (membership && epochOf(store_.group(group_)) != epoch_) fail(ReplicaStoreError::changedState);
  }

  SyncConfiguration& configuration() { return session_.configuration_; }
  std::uint64_t now() const { return session_.now(); }

  DeviceSyncSession& session_;
  DeviceSyncSession::Lock& lock_;
  const encoding::Uuid group_;
  SecureReplicaStore& store_;
  const SyncConsentGate::Lease lease_;
  const AppleRecencyBridge bridge_;
  std::optional<DeviceIdentity> identity_;
  std::optional<GroupSetup> setup_;
  std::uint64_t epoch_ = 0;
  std::optional<Url> endpoint_;
  std::optional<RecentLearningClient> client_;
  RecentLearningServerStatus hello_;
  std::optional<RecentLearningPolicy> policy_;
};

void DeviceSyncSession::synchronizeRecentLearning(Lock& lock, const encoding::Uuid& group, SecureReplicaStore& store,
                                                  const SyncConsentGate::Lease& lease) {
  if (recencySyncRunning_) return;
  std::optional<std::uint64_t> attemptEpoch;
  try {
    attemptEpoch = store.group(group).membership().statement().epoch;
  } catch (const std::exception&) {
    // Counted as an epoch of its own; the pass then fails at its first guarded step.
  }
  if (recencyAttemptGroup_ != group || recencyAttemptEpoch_ != attemptEpoch) {
    recencyAttemptGroup_ = group;
    recencyAttemptEpoch_ = attemptEpoch;
    recencyRetryAfter_ = 0;
  }

  const SyncConfiguration& c = configuration_;
  const bool enabled = c.learning && c.cloudMigrationRequested == true &&
                       services_.appGroup.boolean(kCloudLearningEnabled) == true;
  const bool scopeMatches = c.cloudVerifiedGroup == group && c.cloudVerifiedEpoch == attemptEpoch &&
                            c.cloudVerifiedInstallation == c.cloudInstallation;
  const bool cloudMode = LearningTransportPolicy::cloudIsCurrent(now(), c.lastCloudModelVerifiedAt, scopeMatches,
                                                                 enabled);
  if (recencyCloudMode_ != cloudMode) {
    recencyCloudMode_ = cloudMode;
    recencyRetryAfter_ = 0;
  }
  if (now() < recencyRetryAfter_) return;

  // With cloud learning current the exchange runs once a day at most.
  const bool compatibilityScope = c.recencyCompatibilityGroup == group && c.recencyCompatibilityEpoch == attemptEpoch;
  const auto lastSuccess = compatibilityScope ? c.lastRecencyCompatibilitySuccessAt : std::nullopt;
  if (!LearningTransportPolicy::legacyCompatibilityDue(now(), lastSuccess, cloudMode)) {
    recencyRetryAfter_ = now() + kNextPass;
    return;
  }

  const auto shared = LocalLearningCoordinator::sharedDirectory();
  if (!shared || !std::filesystem::is_directory(*shared)) return;
  recencySyncRunning_ = true;
  struct Finished {
    bool& running;
    ~Finished() { running = false; }
  } finished{recencySyncRunning_};
  try {
    RecentLearningPass(*this, lock, group, store, lease, *shared).run();
  } catch (const std::exception&) {
    // Only the bridge's own set-up can end up here: the pass handles the rest.
  }
}

std::uint64_t DeviceSyncSession::recencyRetryAfter() const {
  std::lock_guard guard(mutex_);
  return recencyRetryAfter_;
}

}  // namespace quillix::sync
