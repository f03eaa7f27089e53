#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "kit/identity/device_identity.h"
#include "kit/identity/device_identity_vault.h"
#include "kit/identity/replica/replica_database.h"
#include "kit/identity/envelope/secure_envelope.h"
#include "kit/identity/membership/sync_domain.h"
#include "kit/identity/membership/device_permissions.h"
#include "kit/identity/membership/group_member.h"
#include "kit/identity/membership/membership_anchor.h"
#include "kit/identity/pairing/group_setup.h"
#include "kit/identity/pairing/pair_request.h"
#include "kit/identity/pairing/pairing_challenge.h"
#include "kit/identity/pairing/pending_pairing_approval.h"
#include "kit/identity/pairing/wrapped_group_key.h"
#include "kit/identity/replica/pair_approval_view.h"
#include "kit/identity/replica/stored_approval.h"
#include "kit/identity/replica/receive_outcome.h"
#include "kit/identity/replica/received_clipboard.h"
#include "kit/identity/replica/sealed_record.h"
#include "kit/identity/replica/stored_group.h"
#include "kit/relay/admission_bundle.h"
#include "kit/relay/member_change_bundle.h"

namespace quillix {

// This device's encrypted replica of its device group: one SQLite database
// ("replica-v1.sqlite" in its folder) whose records are sealed under the
// device's storage key. Every public operation runs as one transaction.
class SecureReplicaStore {
 public:
  static constexpr const char* fileName = "replica-v1.sqlite";

  // Loads the identity first (the vault's error), makes the folder (0700,
  // with parents), refuses a link at the database path (corrupt), then
  // opens the database. On any failure no store exists.
  SecureReplicaStore(const std::filesystem::path& directory, std::shared_ptr<DeviceIdentityVault> vault);

  const DeviceIdentity& identity() const { return identity_; }
  const std::filesystem::path& file() const { return file_; }

  // Makes `setup` the group's stored state: a new group (at most 16), or a
  // verified successor of the stored one, carrying learning, the clipboard
  // items of senders still trusted for it and, within one epoch, the ledger.
  void initializeGroup(const GroupSetup& setup);
  // The stored group's verified setup; `missingGroup` for an unknown id.
  GroupSetup group(const encoding::Uuid& id);

  // Seals `payload` under the group's key with this device's next sequence
  // number and queues its wire; the same event with the same payload gives
  // the queued envelope again. `sharingDisabled` before any database work.
  SecureEnvelope enqueue(ByteView payload, SyncDomain domain, const encoding::Uuid& group, bool sharingEnabled,
                         std::uint64_t now, const encoding::Uuid& event,
                         std::optional<std::uint64_t> expiresAt = std::nullopt);
  // Up to 8 queued wires of the group and domains, oldest first.
  std::vector<Bytes> pendingMessages(const encoding::Uuid& group, const std::vector<SyncDomain>& domains,
                                     std::uint64_t now);
  // Up to 8 queued wires of any group, oldest first.
  std::vector<Bytes> pendingMessages(std::uint64_t now);
  void acknowledgeSent(const encoding::Uuid& event);
  // Opens a received wire once, applies it and keeps its receipt.
  ReceiveOutcome receive(ByteView wire, std::uint64_t now, bool receivingEnabled);
  void migrateLearningCapacity(const encoding::Uuid& group);
  Bytes learningArchive(const encoding::Uuid& group);
  // The unexpired received items, oldest first; the pruned list is stored.
  std::vector<ReceivedClipboard> clipboard(const encoding::Uuid& group, std::uint64_t now);

  // Approving device. Begins the approval of `request` for the group, or
  // shows the one already pending for its session; one pending approval per
  // group (a second is `database` 19). Expired approvals are dropped first.
  PairApprovalView beginPairing(const PairRequest& request, const encoding::Uuid& group,
                                DevicePermissions permissions, std::uint64_t now);
  // The unexpired pending approval of the session (else PairingError::expired).
  PairApprovalView pendingApproval(const encoding::Uuid& session, std::uint64_t now);
  // Finishes the approval into a grant kept here and makes the grown group
  // current; a session with an unexpired grant gives that grant again.
  WrappedGroupKey finishPairing(const encoding::Uuid& session, std::string_view confirmedCode, std::uint64_t now);
  std::optional<WrappedGroupKey> completedGrant(const encoding::Uuid& session, std::uint64_t now);
  // The admission to publish, made only with the code the user confirmed on
  // this device (never copied from pendingApproval); writes nothing.
  AdmissionBundle stageAdmission(const encoding::Uuid& session, std::string_view confirmedCode, std::uint64_t now);
  // Makes the staged group current once the relay took the admission; the
  // same confirmed code again. The approval's expiry is not looked at, so an
  // admission published in time commits however long publishing took.
  void commitAdmission(const encoding::Uuid& session, std::string_view confirmedCode, std::uint64_t now);
  void discardAdmission(const encoding::Uuid& session);

  // Joining device: accepts the package of its own request once, for the
  // group of the invitation's `anchor` only.
  void acceptPairing(const WrappedGroupKey& package, const PairingChallenge& challenge, const PairRequest& request,
                     const MembershipAnchor& anchor, std::string_view confirmedCode, std::uint64_t now);

  // Managing device: the next membership of `members` with a fresh key and
  // its rotation packages; the stored group stays as it is.
  MemberChangeBundle prepareMemberChange(const encoding::Uuid& group, const std::vector<GroupMember>& members,
                                         std::uint64_t now);
  // Any member: makes a rotation package's membership and key current.
  void applyRotation(const WrappedGroupKey& package, std::uint64_t now);
  // The current key wrapped again for one member.
  WrappedGroupKey rotationPackage(const encoding::Uuid& group, const encoding::Uuid& recipient, std::uint64_t now);
  // A member change applied here without packages.
  void changeMembers(const encoding::Uuid& group, const std::vector<GroupMember>& members);

 private:
  // Inside the caller's transaction. `readGroup` is valid until the next
  // read; `loadGroup` is a copy to change.
  const StoredGroup& readGroup(const encoding::Uuid& id);
  StoredGroup loadGroup(const encoding::Uuid& id) { return readGroup(id); }
  void writeGroup(const StoredGroup& record);
  void saveGroup(const GroupSetup& setup);
  void deleteExpiredOutbox(std::uint64_t now);
  std::uint64_t largestOwnSequence(const StoredGroup& record);
  std::optional<StoredApproval> readPending(const encoding::Uuid& session);
  // The stored approval rebuilt, its group still at the membership the
  // approval began from (else changedState).
  PendingPairingApproval unmovedApproval(const StoredApproval& stored);

  std::shared_ptr<DeviceIdentityVault> vault_;
  DeviceIdentity identity_;
  std::filesystem::path file_;
  ReplicaDatabase database_;
  SealedRecord records_;
  // The group record last read, with the sealed bytes it came from (and its
  // learning's export once asked for), kept by `readGroup`. Every
  // step of a sync pass reads the group again, and with the group's whole
  // learning in it, opening, parsing and checking it each time is most of
  // the pass; the same sealed bytes always read the same. Guarded by the
  // database's transaction gate.
  struct ReadGroup {
    encoding::Uuid id;
    Bytes sealed;
    StoredGroup record;
    std::optional<Bytes> learningArchive;  // once asked for
  };
  std::optional<ReadGroup> lastRead_;
};

}  // namespace quillix
