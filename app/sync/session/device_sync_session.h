#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/sync/automatic_clipboard_session.h"
#include "app/sync/device_sync_info.h"
#include "app/sync/session/learning_checkpoint_file.h"
#include "app/sync/session/live_clipboard_port.h"
#include "app/sync/sync_configuration.h"
#include "kit/archive/connection/activity_archive_connection.h"
#include "kit/cloud/components/cloud_learning_component_migration.h"
#include "kit/cloud/rpc/cloud_learning_client.h"
#include "kit/identity/device_identity_vault.h"
#include "kit/identity/replica/secure_replica_store.h"
#include "kit/relay/device_group_status.h"
#include "kit/learning/publication/learning_delta_checkpoint.h"
#include "kit/learning/publication/shared_learning_snapshot.h"
#include "kit/lexicon/personal/personal_lexicon_store.h"
#include "kit/relay/relay_client.h"
#include "kit/relay/relay_sync_pass.h"
#include "kit/relay/sync_consent_gate.h"
#include "platform/clock/clock.h"
#include "platform/defaults/defaults.h"
#include "platform/dispatch/serial_queue.h"
#include "platform/paths/paths.h"

namespace quillix::sync {

// The one object through which this device belongs to a device group: its
// configuration file, identity vault and replica store, the consent gate,
// and every operation that changes membership or sharing.
//
// Every operation blocks its caller and is meant for worker threads, never
// the main thread (a departure may wait for the main queue). One mutex
// guards the session; an operation holds it throughout except around each
// relay exchange, where other operations may run, and re-reads the
// configuration afterwards. Lock order: this mutex, then the consent gate's,
// then the replica store's.
class DeviceSyncSession {
 public:
  // What the application (or a test) hands the session.
  struct Services {
    const Clock* clock = &Clock::system();  // whole Unix seconds, read afresh for every step
    defaults::Defaults appGroup = defaults::Defaults::appGroup();
    defaults::Defaults standard = defaults::Defaults::standard();
    std::shared_ptr<LiveClipboardPort> liveClipboard = std::make_shared<AbsentLiveClipboard>();
    // The application bundle: its Info.plist and the character list of
    // cloud learning's text policy.
    std::optional<std::filesystem::path> bundle = paths::bundle();
  };

  // This device registers as a desktop: peers give group control to desktops only.
  static constexpr const char* kDeviceKind = "macos";
  // A longer departure reason from the relay is recorded as "removed".
  static constexpr std::size_t kReasonLimit = 256;
  // A full learning publication at least this often, whether or not it changed.
  static constexpr std::uint64_t kFullRepairInterval = 86'400;
  // The longest clipboard text the automatic exchange queues, in UTF-8 bytes.
  static constexpr std::size_t kClipboardTextLimit = 65'536;
  // Posted after a round's merge changed the personal lexicon's entries.
  static constexpr const char* kPersonalLexiconChanged = "QuillixPersonalLexiconChanged";

  // Makes "SyncClient" in the storage folder (0700, parents too) and loads
  // the configuration; touches neither keychain, replica nor network.
  explicit DeviceSyncSession(Services services);
  ~DeviceSyncSession();
  DeviceSyncSession(const DeviceSyncSession&) = delete;
  DeviceSyncSession& operator=(const DeviceSyncSession&) = delete;

  // The device table from the relay: registers this device's kind once per
  // membership, wipes on a departure the signed membership confirms, applies
  // a new group's sharing defaults once, keeps the table and the activity.
  void refreshDeviceStatus();
  // The relay's signed membership, and its key package when it changed.
  void refreshMembership();
  // A managing device takes `device` out of the group (itself included).
  void removeDevice(const encoding::Uuid& device);
  // Leaves the group at the relay, then wipes; a failed leave wipes nothing.
  // A group that never left this device is only removed here, its learning
  // kept.
  void disconnect();
  // The snapshot the devices pages show. Not a pure read: finishes a pending
  // departure, ends the membership after a personal data reset ("inactive")
  // and drops a quick-pair ticket that can no longer be claimed.
  DeviceSyncInfo info();
  // The group as the activity archive reaches it, for this device while it
  // is a member under its own signing key; `refresh` asks the relay first.
  ActivityArchiveLiveConnection archiveConnection(bool refresh);

  // The sharing consent, taking effect atomically with its persistence.
  void consent(bool learning, bool clipboard, bool newGroupDefault);
  void setAutomaticClipboard(bool enabled, bool newGroupDefault);
  // The clipboard sharing switch; switching on starts a new automatic period.
  void setClipboardSynchronization(bool enabled);

  // One round with the group: device status, this device's learning
  // published, the relay pass, the group's learning applied; all under one
  // lease on the consent. `missingGroup` without a group.
  SyncPassResult synchronize();
  // The session the pasteboard bridge works with; none while the automatic
  // exchange is off or this device may not share clips. Keeps the app
  // group's scope keys current and provisions the live grant.
  std::optional<AutomaticClipboardSession> automaticClipboardSession();
  // A pasteboard text for the group; every refusal is `sharingDisabled`.
  void enqueueAutomaticClipboard(const std::string& text, const std::string& scope);
  // Queues a text for the group, then runs a round.
  void send(const std::string& text);

  // Cloud learning on: the group's switch and this installation's consent
  // at the server, the request recorded, then one cloud pass, whose outcome
  // shows only in the cloud phase. `missingGroup` without learning sharing,
  // group or endpoint; `changedState` when anything moved meanwhile.
  void enableCloudLearningMigration();
  // Cloud learning off: the withdrawal saved first, ranking retired, the
  // server told when it can be.
  void disableCloudLearningMigration();
  // Delivers a pending withdrawal to the server, one attempt a minute at
  // most; never throws. The pairing poll runs it first.
  void flushCloudLearningRevocation();

  // Founds a group on the relay at `endpoint` (as typed; trimmed), or
  // registers the configured one there again, and applies a new group's
  // sharing defaults once the relay took it.
  void create(const std::string& endpoint);
  // A relay ticket with its access code and a QR payload with a fresh
  // secret, replacing any open one; `notMember` unless this device may
  // manage the group after the status refresh.
  void makeQuickInvitation();
  // Withdraws the open invitation at the relay; one opened meanwhile stays.
  // An approval still waiting for the user is discarded with it.
  void closeQuickInvitation();

  // One pairing step. A quick join fetches its challenge, so that its code
  // shows, and completes once the user confirmed that code. A managing
  // device takes the first claim of its open invitation into an approval
  // and publishes the approval's challenge; it admits the joiner only once
  // the user confirmed the code. Nothing is admitted or joined without that
  // confirmation, and nobody is removed: the relay's unsigned inactive flag
  // is only shown, and the user removes such a device.
  void pollPairing();
  // The user saw `confirmedCode` on this device and confirmed that the other
  // device shows the same. Completes the pairing on whichever side this
  // device is; the confirmation is kept in memory for its pairing session,
  // so that the polls complete what cannot complete yet. Without a code it
  // retries the pairing the user confirmed before, and refuses any other.
  void confirmPair(const std::optional<std::string>& userCode);

  // Ways into a group for a device in none. A retried way in reuses its
  // stored request while that lives, so the relay sees one pairing session.
  void joinQuick(const std::string& code, const std::string& endpoint);
  void joinQuick(const Url& link);
  void startJoining(const Url& link);
  // The challenge for this device's request, checked against it and the
  // invitation, then kept so that its code can be shown.
  void fetchJoiningCode();
  void retryJoining();
  void cancelJoining();

  SyncConfiguration configuration() const;
  std::vector<GroupDeviceStatus> deviceStatuses() const;
  std::string cloudPhase() const;
  const SyncConsentGate& authorization() const { return authorization_; }
  const std::filesystem::path& base() const { return base_; }
  // Whether this device may manage the group: a table is known and every
  // active device in it is a desktop.
  bool permitsGroupControl() const;
  // Waits for the revocation sends started so far.
  void drainRevocations();
  // The earliest Unix second at which a recent-learning pass may contact the
  // recency service again.
  std::uint64_t recencyRetryAfter() const;
  // The earliest Unix second at which a cloud pass may run again.
  std::uint64_t cloudRetryAfter() const;
  // Whether the last cloud pass that started in this process ran to its end;
  // false before any did.
  bool cloudPassCompleted() const;

 private:
  using Lock = std::unique_lock<std::mutex>;
  // Shared, so that a departure dropping them while an operation waits on
  // the relay leaves that operation's copies valid.
  struct Context {
    std::shared_ptr<DeviceIdentityVault> vault;
    std::shared_ptr<SecureReplicaStore> store;
    DeviceIdentity identity;
  };

  // Runs `exchange` with the mutex released, taking it back whatever happens.
  template <typename Exchange>
  static auto unlocked(Lock& lock, Exchange&& exchange) -> decltype(exchange()) {
    lock.unlock();
    struct Relock {
      Lock& lock;
      ~Relock() { lock.lock(); }
    } relock{lock};
    return exchange();
  }

  Context context(bool create);
  std::optional<DeviceIdentity> identityIfAny();
  void save();
  // Saves, or puts `kept` back and throws: the change is undone whole.
  void saveOrRestore(const SyncConfiguration& kept);
  RelayClient relayClient() const;
  std::uint64_t now() const { return services_.clock->now(); }
  bool permitsGroupControlLocked() const;

  void refreshDeviceStatus(Lock& lock);
  void refreshMembership(Lock& lock);
  // A departure the relay reports, wiped only when the signed membership
  // no longer lists this device.
  void confirmDeparture(Lock& lock, const encoding::Uuid& group, const DeviceIdentity& identity,
                        const std::optional<std::string>& reason);
  void applySharingDefaults();
  // A relay answered for the configured group: from now on it may hold what
  // this device shares.
  void relayAnswered();
  // Whether leaving may keep the learning: the group was founded here, no
  // relay ever answered for it and this device is its only member.
  bool neverLeftThisDevice(const Context& local) const;
  // The wipe after leaving, after being removed, or after a personal data
  // reset, with the reason stored in `departed`. Without a reason the group
  // never left this device: its group, keys and sync state go, while the
  // learning and the personal lexicon, which no other device saw, stay.
  void resetForDeparture(const std::optional<std::string>& reason);
  void withdrawClipboard(const std::optional<DeviceIdentity>& identity);
  // The consent's persist step: the configuration changed and saved, or
  // restored from `kept` and the error thrown.
  void persistConsent(bool learning, bool clipboard, bool newGroupDefault);
  void updateConsent(bool learning, bool clipboard, bool newGroupDefault);
  void setAutomaticClipboardLocked(bool enabled, bool newGroupDefault);
  void retireCloudRanking();
  // The cloud ranking retired and the recency clock suspended: learning is off.
  void stopLearningServices();

  void dropStaleTicket(std::uint64_t epoch);
  void forgetQuickInvitation();
  // Drops the pending approval of `ownerRequest`, if any, and saves.
  void discardOwnerApproval();
  // The confirmed code the user gave for `session`, if any.
  std::optional<std::string> confirmedCode(const encoding::Uuid& session) const;
  void pollJoining(Lock& lock);
  void pollOwner(Lock& lock);
  // Takes the first claim of the open invitation's ticket into an approval.
  void takeClaim(Lock& lock, const Context& local, const encoding::Uuid& group);
  // The waiting approval's challenge, so the joiner can show its code; once per session.
  void publishApprovalChallenge(Lock& lock, const Context& local, const PairRequest& request);
  void confirmPairLocked(Lock& lock, const std::string& confirmedCode);
  void admit(Lock& lock, const Context& local, const PairRequest& request, const std::string& confirmedCode);
  void join(Lock& lock, const Context& local, const std::string& confirmedCode);
  // The joined group recorded and its sharing defaults applied.
  void enterJoinedGroup(const encoding::Uuid& group);
  // Publishes the members as the group's next statement and follows it here.
  MemberChangeBundle changeMembers(Lock& lock, const Context& local, const encoding::Uuid& group,
                                   const std::vector<GroupMember>& members);
  void fetchJoiningCodeLocked(Lock& lock);
  void joinQuickLocked(Lock& lock, const Url& link);
  void startJoiningLocked(Lock& lock, const Url& link);
  // The stored request when `reusable` says it may serve again and it lives, else a new one.
  PairRequest joinRequest(bool reusable, const DeviceIdentity& identity);
  // The state of a claimed quick join, saved.
  void recordQuickClaim(const DeviceInvitation& invitation, const PairRequest& request);
  std::vector<ReceivedClipboard> presentedClips(SecureReplicaStore& store, const encoding::Uuid& group,
                                                std::uint64_t epoch);
  std::optional<AutomaticClipboardSession> automaticClipboardSessionLocked();
  void sendRevocations();
  void forwardCompatibilityClips(const SyncConsentGate::Lease& lease, const encoding::Uuid& group,
                                 SecureReplicaStore& store);
  void publishLearning(const encoding::Uuid& group, SecureReplicaStore& store, const SharedLearningSnapshot& shared,
                       const std::optional<PersonalLexiconStore>& personal);
  void loadLearningCheckpoint();
  void applyLearning(const SyncConsentGate::Lease& lease, const encoding::Uuid& group, SecureReplicaStore& store,
                     const std::optional<SharedLearningSnapshot>& shared,
                     const std::optional<PersonalLexiconStore>& personal);
  // Keeps the shared recency file in step with the group's recency service
  // when a pass is due; never throws, every failure backs off instead.
  void synchronizeRecentLearning(Lock& lock, const encoding::Uuid& group, SecureReplicaStore& store,
                                 const SyncConsentGate::Lease& lease);
  friend class RecentLearningPass;
  // One cloud learning pass when it is due; never throws.
  void synchronizeCloudLearning(Lock& lock, const encoding::Uuid& group, const SyncConsentGate::Lease& lease);
  // The personal-record exchange of a cloud pass, guarded by its `check`;
  // throws the first error it meets.
  void synchronizePersonalRecords(Lock& lock, const CloudLearningClient& client, std::uint64_t generation,
                                  std::uint64_t consentVersion, const encoding::Uuid& installation,
                                  const encoding::Uuid& group, const DeviceIdentity& identity,
                                  const std::function<void()>& check);
  friend class CloudLearningPass;
  friend class CloudPersonalRecordsPass;
  void flushCloudLearningRevocation(Lock& lock);
  // The diagnostic "cloud-migration-status-v1.json"; never fails.
  void writeCloudMigrationStatus();
  // The client of the configured endpoint's cloud learning service, loopback HTTP refused.
  CloudLearningClient cloudLearningClient() const;

  Services services_;
  std::filesystem::path base_;
  std::filesystem::path configFile_;
  LearningCheckpointFile learningDeltaFile_;
  std::string identityAccount_ = "primary";
  SyncConfiguration configuration_;
  bool learningDeltaLoaded_ = false;
  std::optional<LearningDeltaCheckpoint> learningDeltaCheckpoint_;
  std::uint64_t cloudRetryAfter_ = 0;
  std::string cloudPhase_;
  // The cloud pass's migration state as last loaded or changed.
  std::optional<CloudLearningComponentMigration> cloudMigration_;
  bool cloudSyncRunning_ = false;
  bool cloudPassCompleted_ = false;
  bool cloudRevokeRunning_ = false;
  std::uint64_t cloudRevokeRetryAfter_ = 0;
  std::vector<GroupDeviceStatus> deviceStatuses_;
  // A code the user confirmed, for one pairing session; a restart forgets it.
  struct Confirmation {
    encoding::Uuid session;
    std::string code;
  };
  std::optional<Confirmation> confirmation_;
  // The approval whose challenge the relay took.
  std::optional<encoding::Uuid> publishedChallenge_;
  // The recent-learning pass's own state, kept for this process only.
  bool recencySyncRunning_ = false;
  std::optional<bool> recencyCloudMode_;
  std::optional<encoding::Uuid> recencyAttemptGroup_;
  std::optional<std::uint64_t> recencyAttemptEpoch_;
  std::uint64_t recencyRetryAfter_ = 0;
  SyncConsentGate authorization_;
  std::shared_ptr<DeviceIdentityVault> vault_;
  std::shared_ptr<SecureReplicaStore> store_;
  dispatch::SerialQueue revocations_;
  mutable std::mutex mutex_;
};

}  // namespace quillix::sync
