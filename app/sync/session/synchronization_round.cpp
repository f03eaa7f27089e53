#include <filesystem>

#include "app/coordination/local_learning_coordinator.h"
#include "app/coordination/personal_lexicon_location.h"
#include "app/sync/session/device_sync_session.h"
#include "kit/identity/replica/replica_store_error.h"
#include "kit/learning/archive/learning_archive.h"
#include "kit/learning/capacity/learning_capacity_profile.h"
#include "kit/learning/input_data_error.h"
#include "kit/learning/model/learning_model.h"
#include "kit/learning/publication/learning_delta_publication.h"
#include "kit/learning/publication/learning_publication.h"
#include "kit/learning/publication/shared_learning_snapshot.h"
#include "kit/learning/publication/snapshot_publisher.h"
#include "platform/crypto/sha256.h"
#include "platform/failure.h"
#include "platform/notify/notification_center.h"

namespace quillix::sync {
namespace {

// The folder the system's processes share learning through, once one of
// them has made it.
std::optional<std::filesystem::path> sharedFolder() {
  auto shared = LocalLearningCoordinator::sharedDirectory();
  if (!shared || !std::filesystem::is_directory(*shared)) return std::nullopt;
  return shared;
}

}  // namespace

SyncPassResult DeviceSyncSession::synchronize() {
  Lock lock(mutex_);
  refreshDeviceStatus(lock);
  // Taken after the refresh: its new-group defaults never stale the round's own lease.
  const SyncConsentGate::Lease lease = authorization_.lease();
  if (!configuration_.group) fail(ReplicaStoreError::missingGroup);
  const encoding::Uuid group = *configuration_.group;
  const Context context = this->context(false);

  try {
    services_.liveClipboard->refreshPendingRevocations(context.identity, now());
  } catch (const std::exception&) {
    // Refreshed again by the next round.
  }
  sendRevocations();

  if (configuration_.clipboard) forwardCompatibilityClips(lease, group, *context.store);
  // Made once, so that the apply after the relay's wait is fenced by the
  // personal data epoch the export saw: a reset meanwhile refuses it.
  std::optional<SharedLearningSnapshot> shared;
  if (const auto folder = sharedFolder()) shared.emplace(*folder);
  std::optional<PersonalLexiconStore> personal;
  if (const auto folder = PersonalLexiconLocation::directory()) personal.emplace(*folder);
  if (configuration_.learning && shared) publishLearning(group, *context.store, *shared, personal);

  const RelayClient client = relayClient();
  const SyncConsent consent{configuration_.learning, configuration_.clipboard};
  const std::uint64_t passTime = now();
  const SyncPassResult result = unlocked(lock, [&] {
    return RelaySyncPass::run(group, *context.store, *context.vault, client, consent, passTime, &authorization_,
                              lease);
  });
  applyLearning(lease, group, *context.store, shared, personal);
  synchronizeRecentLearning(lock, group, *context.store, lease);
  synchronizeCloudLearning(lock, group, lease);
  return result;
}

void DeviceSyncSession::forwardCompatibilityClips(const SyncConsentGate::Lease& lease, const encoding::Uuid& group,
                                                  SecureReplicaStore& store) {
  authorization_.withLease(lease, [&](const SyncConsent& consent) {
    if (!consent.clipboard || configuration_.group != group) fail(ReplicaStoreError::changedState);
    try {
      const auto session = automaticClipboardSessionLocked();
      if (!session) return;
      const auto snapshot = services_.liveClipboard->snapshot(session->scope, now());
      if (!snapshot) return;
      for (const ReceivedClipboard& item : snapshot->compat) {
        const std::uint64_t at = now();
        if (item.expiresAt <= at) continue;
        store.enqueue(viewOf(item.text), SyncDomain::clipboard, group, true, at, item.eventID(), item.expiresAt);
        // The live store drops the items whose own id it is given: acknowledged
        // under the event id, an item carried by another event would be sealed
        // and pushed again at every round until it expires.
        services_.liveClipboard->acknowledgeCompatibility(item.id, session->scope);
      }
    } catch (const std::exception&) {
      // The items stay in the live store for the next round.
    }
  });
}

void DeviceSyncSession::publishLearning(const encoding::Uuid& group, SecureReplicaStore& store,
                                        const SharedLearningSnapshot& shared,
                                        const std::optional<PersonalLexiconStore>& personal) {
  store.migrateLearningCapacity(group);
  LearningModel model(LearningCapacityProfiles::expanded10000());
  model.merge(store.learningArchive(group));
  if (const auto published = shared.read()) model.merge(*published);
  if (personal) model.mergePersonalLexicon(personal->syncSnapshot());
  const Bytes archive = model.exported();
  const Bytes digest = crypto::sha256(archive);
  const std::uint64_t epoch = store.group(group).membership().statement().epoch;

  const std::uint64_t at = now();
  const auto& repairedAt = configuration_.lastFullLearningRepairAt;
  const bool full = !repairedAt || *repairedAt > at || at - *repairedAt >= kFullRepairInterval;
  if (!full && !LearningPublication::needed(digest, group, epoch, configuration_.lastLearningDigest,
                                            configuration_.lastLearningGroup, configuration_.lastLearningEpoch)) {
    return;
  }
  loadLearningCheckpoint();
  const std::optional<LearningDeltaCheckpoint> previous = full ? std::nullopt : learningDeltaCheckpoint_;
  const LearningDeltaPublication publication = [&] {
    try {
      return LearningDeltaPublication::prepare(archive, group, epoch, previous);
    } catch (const Failure<InputDataError>& failure) {
      if (failure.error() != InputDataError::invalidRecord) throw;
      return LearningDeltaPublication::prepare(archive, group, epoch, std::nullopt);
    }
  }();
  if (publication.payload) {
    store.enqueue(*publication.payload, SyncDomain::learning, group, true, now(), encoding::Uuid::random());
  }

  const SyncConfiguration kept = configuration_;
  const std::uint64_t publishedAt = now();
  configuration_.lastLearningPublishAt = publishedAt;
  if (publication.bootstrap) configuration_.lastFullLearningRepairAt = publishedAt;
  configuration_.lastLearningDigest = digest;
  configuration_.lastLearningGroup = group;
  configuration_.lastLearningEpoch = epoch;
  try {
    learningDeltaFile_.write(publication.checkpoint);
    save();
  } catch (...) {
    configuration_ = kept;
    throw;
  }
  learningDeltaCheckpoint_ = publication.checkpoint;
}

// Read once per process: afterwards this session is the file's only writer.
void DeviceSyncSession::loadLearningCheckpoint() {
  if (learningDeltaLoaded_) return;
  learningDeltaFile_.load(learningDeltaCheckpoint_);
  learningDeltaLoaded_ = true;
}

void DeviceSyncSession::applyLearning(const SyncConsentGate::Lease& lease, const encoding::Uuid& group,
                                      SecureReplicaStore& store, const std::optional<SharedLearningSnapshot>& shared,
                                      const std::optional<PersonalLexiconStore>& personal) {
  authorization_.withLease(lease, [&](const SyncConsent& consent) {
    if (configuration_.group != group) fail(ReplicaStoreError::changedState);
    if (!consent.learning || !shared) return;
    const Bytes bytes = store.learningArchive(group);
    const LearningArchive archive = LearningArchive::decode(bytes);
    if (archive.personalLexicon && personal) {
      const PersonalLexicon before = personal->load();
      const PersonalLexicon after = personal->mergeSynchronized(*archive.personalLexicon);
      if (before.entries != after.entries) notify::NotificationCenter::defaultCenter().post(kPersonalLexiconChanged);
    }
    shared->publish(bytes, SnapshotPublisher::containingApp());
  });
}

}  // namespace quillix::sync
