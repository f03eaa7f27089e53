#pragma once

#include <filesystem>
#include <memory>

#include "kit/identity/device_identity.h"
#include "kit/identity/device_identity_vault.h"
#include "kit/identity/replica/replica_database.h"
#include "kit/identity/pairing/group_setup.h"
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

 private:
  // Inside the caller's transaction.
  StoredGroup loadGroup(const encoding::Uuid& id);
  void writeGroup(const StoredGroup& record);
  void saveGroup(const GroupSetup& setup);

  std::shared_ptr<DeviceIdentityVault> vault_;
  DeviceIdentity identity_;
  std::filesystem::path file_;
  ReplicaDatabase database_;
  SealedRecord records_;
};

}  // namespace quillix
