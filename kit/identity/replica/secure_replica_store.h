#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "kit/identity/device_identity.h"
#include "kit/identity/device_identity_vault.h"
#include "kit/identity/replica/replica_database.h"
#include "kit/identity/envelope/secure_envelope.h"
#include "kit/identity/membership/sync_domain.h"
#include "kit/identity/pairing/group_setup.h"
#include "kit/identity/replica/receive_outcome.h"
#include "kit/identity/replica/received_clipboard.h"
#include "kit/identity/replica/sealed_record.h"
#include "kit/identity/replica/stored_group.h"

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

 private:
  // Inside the caller's transaction.
  StoredGroup loadGroup(const encoding::Uuid& id);
  void writeGroup(const StoredGroup& record);
  void saveGroup(const GroupSetup& setup);
  void deleteExpiredOutbox(std::uint64_t now);
  std::uint64_t largestOwnSequence(const StoredGroup& record);

  std::shared_ptr<DeviceIdentityVault> vault_;
  DeviceIdentity identity_;
  std::filesystem::path file_;
  ReplicaDatabase database_;
  SealedRecord records_;
};

}  // namespace quillix
