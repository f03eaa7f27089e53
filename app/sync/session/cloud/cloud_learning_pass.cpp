#include <algorithm>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/coordination/cloud/apple_cloud_migration_seed.h"
#include "app/coordination/cloud/apple_cloud_producer_snapshot.h"
#include "app/coordination/cloud_rank_state.h"
#include "app/coordination/local_learning_coordinator.h"
#include "app/coordination/reset/personal_data_reset.h"
#include "app/sync/session/device_sync_session.h"
#include "kit/cloud/components/cloud_learning_components.h"
#include "kit/cloud/rpc/cloud_learning_algorithm.h"
#include "kit/cloud/rpc/cloud_learning_error.h"
#include "kit/identity/replica/replica_store_error.h"
#include "platform/failure.h"
#include "platform/files/file_error.h"
#include "platform/files/file_io.h"
#include "platform/files/file_lock.h"

namespace quillix::sync {
namespace {

namespace fs = std::filesystem;
using Migration = CloudLearningComponentMigration;

constexpr std::uint64_t kFailureBackOff = 60;
constexpr std::uint64_t kIncompleteBackOff = 30;
constexpr std::uint64_t kVerifiedBackOff = 600;
constexpr int kPublicationsWhileMigrating = 40;
constexpr int kPublicationsWhenReady = 2;
constexpr int kModelPagesPerPass = 4;
constexpr std::size_t kStandardListLimit = 1 << 20;
constexpr const char* kStateFileName = "cloud-learning-components-v1.json";
constexpr const char* kLockFileName = "cloud-learning-components-v1.lock";
constexpr const char* kCloudLearningEnabled = "cloud-learning-enabled";

std::uint64_t epochOf(const GroupSetup& setup) { return setup.membership().statement().epoch; }

// What the service must report for this Mac to take part: the group's
// switch on, the algorithm this pass follows, this installation's consent on.
bool accepts(const CloudLearningStatus& status, const encoding::Uuid& installation) {
  return status.enabled && status.algorithmVersion == kSharedLexemeDecay && status.consent &&
         status.consent->enabled && status.consent->installationID == installation;
}

bool sameModel(const CloudLearningReplica& model, const CloudLearningReplica& wanted) {
  return model.group() == wanted.group() && model.device() == wanted.device() &&
         model.installation() == wanted.installation() && model.generation() == wanted.generation() &&
         model.consentVersion() == wanted.consentVersion();
}

// A service without personal records answers 400 or 404 (which the
// transport reports as `unsupported`): nothing to show.
bool personalRecordsUnavailable(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const CloudLearningHttpFailure& failure) {
    return failure.status() == 400 || failure.status() == 404;
  } catch (const Failure<CloudLearningError>& failure) {
    return failure.error() == CloudLearningError::unsupported;
  } catch (...) {
    return false;
  }
}

// The service refused the publication itself, for good: sending it again
// would get the same answer. Transport failures, 5xx, 429 and refusals of
// the request rather than the record are tried again.
bool refusesTheRecord(const std::exception_ptr& error) {
  const auto definite = [](std::int64_t status) { return status == 400 || status == 413 || status == 422; };
  try {
    std::rethrow_exception(error);
  } catch (const CloudLearningRemoteFailure& failure) {
    return definite(failure.status());
  } catch (const CloudLearningHttpFailure& failure) {
    return definite(failure.status());
  } catch (...) {
    return false;
  }
}

}  // namespace

// One pass from the moment it holds the lock. The session's mutex is held
// except around each exchange with the service; `check()` runs after every
// exchange and before every write of the state file.
class CloudLearningPass {
 public:
  CloudLearningPass(DeviceSyncSession& session, DeviceSyncSession::Lock& lock, const encoding::Uuid& group,
                    const SyncConsentGate::Lease& lease, fs::path shared)
      : session_(session),
        lock_(lock),
        group_(group),
        lease_(lease),
        endpoint_(*session.configuration_.endpoint),
        installation_(*session.configuration_.cloudInstallation),
        shared_(std::move(shared)),
        stateFile_(session.base_ / kStateFileName) {}

  // Whether the pass ran to its end.
  bool run() {
    try {
      exchange();
      return true;
    } catch (...) {
      session_.cloudPhase_ = "迁移待重试";
      session_.cloudRetryAfter_ = now() + kFailureBackOff;
      return false;
    }
  }

 private:
  void exchange() {
    const DeviceSyncSession::Context context = session_.context(false);
    identity_.emplace(context.identity);
    store_ = context.store;
    epoch_ = epochOf(store_->group(group_));
    personalEpoch_ = PersonalDataReset::generation();
    client_.emplace(session_.cloudLearningClient());

    const CloudLearningStatus status = DeviceSyncSession::unlocked(
        lock_, [&] { return client_->status(group_, *identity_, now()); });
    check();
    if (!accepts(status, installation_)) withdrawLocally();
    generation_ = status.generation;
    consentVersion_ = status.consent->version;

    loadState();
    const CloudLearningTextPolicy policy = textPolicy();
    AppleCloudMigrationSeed::consume(session_.base_ / AppleCloudMigrationSeed::inboxName, group_,
                                     identity_->device(), personalEpoch_, shared_, policy);
    AppleCloudProducerSnapshot::seedCommittedProducer(session_.base_.parent_path(), shared_);
    AppleCloudProducerSnapshot::migrateCurrent(shared_);
    const std::vector<AppleCloudProducerSnapshot> snapshots = AppleCloudProducerSnapshot::read(shared_);

    publish(snapshots, policy);
    pullModel(policy);
    const bool personalFailed = exchangePersonalRecords();
    finish(personalFailed);
  }

  // The service no longer takes this Mac's part: cloud learning goes off
  // here, without a withdrawal to deliver, and the pass fails.
  [[noreturn]] void withdrawLocally() {
    SyncConfiguration& c = session_.configuration_;
    c.lastCloudModelVerifiedAt.reset();
    c.cloudMigrationRequested = false;
    session_.save();
    session_.retireCloudRanking();
    fail(CloudLearningError::unsupported);
  }

  // The stored state replaces the one in memory; a state that does not
  // read, or belongs to another model, gives way to a new one.
  void loadState() {
    std::optional<Migration>& migration = session_.cloudMigration_;
    if (fs::exists(fs::symlink_status(stateFile_))) {
      std::optional<Bytes> bytes;
      try {
        bytes = files::read(stateFile_, Migration::kLargestState);
      } catch (const Failure<files::FileError>& failure) {
        if (failure.error() != files::FileError::oversized) throw;
      }
      migration.reset();
      if (bytes) {
        try {
          migration.emplace(Migration::restore(*bytes));
        } catch (const std::exception&) {
          // Started anew below and overwritten by the next write.
        }
      }
    }
    const CloudLearningReplica wanted(group_, identity_->device(), installation_, generation_, consentVersion_);
    if (!migration || !sameModel(migration->model(), wanted)) migration.emplace(wanted);
  }

  CloudLearningTextPolicy textPolicy() const {
    if (!session_.services_.bundle) fail(CloudLearningError::invalid);
    const Bytes list =
        files::readFollowingLinks(*session_.services_.bundle / "Contents" / "Resources" / "charset" / "standard-8105.txt",
                    kStandardListLimit);
    return CloudLearningTextPolicy(list);
  }

  void publish(const std::vector<AppleCloudProducerSnapshot>& snapshots, const CloudLearningTextPolicy& policy) {
    std::optional<Migration>& migration = session_.cloudMigration_;
    const int cap = migration && migration->ready() ? kPublicationsWhenReady : kPublicationsWhileMigrating;
    int published = 0;
    for (const AppleCloudProducerSnapshot& snapshot : snapshots) {
      if (!migration || !migration->producers().contains(snapshot.producer.text())) {
        const CloudLearningComponentSnapshot answer = DeviceSyncSession::unlocked(lock_, [&] {
          return client_->componentSnapshot(snapshot.producer, generation_, consentVersion_, installation_, group_,
                                            *identity_, now());
        });
        check();
        try {
          if (migration) migration->bootstrap(answer);
        } catch (const Failure<CloudLearningError>& failure) {
          // No room beside the other producers: this one waits, and the phase says why.
          if (failure.error() != CloudLearningError::oversized) throw;
          limitReached_ = true;
          continue;
        }
        check();
        write();
      }
      const std::vector<LearningEntry> records =
          CloudLearningComponents::project(snapshot.entries, snapshot.producer, policy);
      while (published < cap) {
        const auto publication = migration ? migration->prepare(snapshot.producer, records) : std::nullopt;
        if (migration && migration->leftRecordsOut()) limitReached_ = true;
        if (!publication) break;
        check();
        write();
        std::optional<CloudLearningComponentReceipt> receipt;
        try {
          receipt = DeviceSyncSession::unlocked(
              lock_, [&] { return client_->publishComponents(*publication, group_, *identity_, now()); });
        } catch (...) {
          if (!refusesTheRecord(std::current_exception())) throw;
        }
        check();
        if (!receipt) {
          // Set aside, so that neither this producer nor the model stays stuck behind it.
          if (migration) migration->setAside(snapshot.producer);
          write();
          ++published;
          break;
        }
        if (migration) migration->receive(*receipt);
        check();
        write();
        ++published;
      }
    }
  }

  void pullModel(const CloudLearningTextPolicy& policy) {
    std::optional<Migration>& migration = session_.cloudMigration_;
    if (!migration) fail(CloudLearningError::invalid);
    for (int pulls = 0;;) {
      const std::uint64_t from = migration ? migration->model().modelVersion() : 0;
      const CloudLearningDelta delta = DeviceSyncSession::unlocked(
          lock_, [&] { return client_->pull(generation_, from, group_, *identity_, now()); });
      check();
      if (migration) migration->stage(delta, policy);
      check();
      write();
      if (!delta.hasMore || ++pulls >= kModelPagesPerPass) return;
    }
  }

  // True when the exchange failed for a reason worth showing.
  bool exchangePersonalRecords() {
    try {
      session_.synchronizePersonalRecords(lock_, *client_, generation_, consentVersion_, installation_, group_,
                                          *identity_, [this] { check(); });
      return false;
    } catch (...) {
      return !personalRecordsUnavailable(std::current_exception());
    }
  }

  void finish(bool personalFailed) {
    const std::optional<Migration>& migration = session_.cloudMigration_;
    if (!migration || !migration->ready()) {
      session_.cloudPhase_ = "迁移中 · 等待聚合对账" + phaseNote();
      session_.cloudRetryAfter_ = now() + kIncompleteBackOff;
      return;
    }
    const std::uint64_t verifiedAt = now();
    AppleCloudLearningRankState::publish(*migration, epoch_, shared_, verifiedAt);
    const std::string modelVersion = std::to_string(migration->model().modelVersion());
    try {
      defaults::Defaults& appGroup = session_.services_.appGroup;
      appGroup.set("cloud-learning-group", group_.text());
      appGroup.set("cloud-learning-epoch", static_cast<std::int64_t>(epoch_));
      appGroup.set("cloud-learning-model-token", group_.text() + ":" + std::to_string(epoch_) + ":" + modelVersion +
                                                     ":" + std::to_string(verifiedAt / 3600));
    } catch (const std::exception&) {
      // Readers without these keys keep to the ranking they had.
    }
    SyncConfiguration& c = session_.configuration_;
    c.lastCloudModelVerifiedAt = verifiedAt;
    c.cloudVerifiedGroup = group_;
    c.cloudVerifiedEpoch = epoch_;
    c.cloudVerifiedInstallation = installation_;
    session_.save();
    session_.cloudPhase_ = personalFailed ? "个人词条待重试" : "已迁移 · 模型 " + modelVersion + phaseNote();
    session_.cloudRetryAfter_ = now() + kVerifiedBackOff;
  }

  // What the phase adds when part of this Mac's learning is not shared.
  std::string phaseNote() const {
    std::string note;
    if (const std::optional<Migration>& migration = session_.cloudMigration_) {
      const auto& producers = migration->producers();
      if (std::any_of(producers.begin(), producers.end(),
                      [](const auto& entry) { return !entry.second.setAside.empty(); })) {
        note += " · 部分词条未被服务接受";
      }
    }
    if (limitReached_) note += " · 已达共享上限，部分词条未共享";
    const std::size_t seeds =
        AppleCloudMigrationSeed::setAsideCount(session_.base_ / AppleCloudMigrationSeed::inboxName);
    if (seeds > 0) note += " · " + std::to_string(seeds) + " 个迁移种子未能导入";
    return note;
  }

  void write() const {
    if (!session_.cloudMigration_) fail(CloudLearningError::invalid);
    files::writeAtomically(stateFile_, session_.cloudMigration_->data());
  }

  // Whatever changed while the service was asked stops the pass before
  // anything further is written or sent.
  void check() const {
    session_.authorization_.withLease(lease_, [&](const SyncConsent& consent) {
      const SyncConfiguration& c = session_.configuration_;
      if (!consent.learning || c.group != group_ || c.endpoint != endpoint_ || c.cloudMigrationRequested != true ||
          PersonalDataReset::generation() != personalEpoch_ ||
          session_.services_.appGroup.boolean(kCloudLearningEnabled) != true) {
        fail(ReplicaStoreError::changedState);
      }
      if (epochOf(store_->group(group_)) != epoch_) fail(ReplicaStoreError::changedState);
    });
  }

  std::uint64_t now() const { return session_.now(); }

  DeviceSyncSession& session_;
  DeviceSyncSession::Lock& lock_;
  const encoding::Uuid group_;
  const SyncConsentGate::Lease lease_;
  const Url endpoint_;
  const encoding::Uuid installation_;
  const fs::path shared_;
  const fs::path stateFile_;
  std::optional<DeviceIdentity> identity_;
  std::shared_ptr<SecureReplicaStore> store_;
  std::uint64_t epoch_ = 0;
  std::string personalEpoch_;
  std::optional<CloudLearningClient> client_;
  std::uint64_t generation_ = 0;
  std::uint64_t consentVersion_ = 0;
  // A limit of the state or of the shared model left words out in this pass.
  bool limitReached_ = false;
};

void DeviceSyncSession::synchronizeCloudLearning(Lock& lock, const encoding::Uuid& group,
                                                 const SyncConsentGate::Lease& lease) {
  const SyncConfiguration& c = configuration_;
  if (cloudSyncRunning_ || c.cloudMigrationRequested != true || !c.learning || c.group != group) return;
  const auto shared = LocalLearningCoordinator::sharedDirectory();
  if (!c.endpoint || !c.cloudInstallation || !shared || now() < cloudRetryAfter_) return;

  cloudSyncRunning_ = true;
  cloudRetryAfter_ = now() + kFailureBackOff;
  {
    // Another process running a pass on the same files: this one ends at once.
    std::optional<files::FileLock> exclusion;
    try {
      exclusion.emplace(files::FileLock::tryAcquire(base_ / kLockFileName));
    } catch (const std::exception&) {
    }
    cloudPassCompleted_ = exclusion && CloudLearningPass(*this, lock, group, lease, *shared).run();
  }
  cloudSyncRunning_ = false;
  writeCloudMigrationStatus();
}

}  // namespace quillix::sync
