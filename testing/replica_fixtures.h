#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kit/identity/device_identity_vault.h"
#include "kit/identity/keychain_identity_store.h"
#include "kit/identity/replica/secure_replica_store.h"
#include "kit/identity/replica/stored_group.h"
#include "platform/encoding/uuid.h"

namespace quillix::testing {

// One device with an identity of its own (its own keychain account and
// vault folder) and its replica folder, all under `root`.
struct ReplicaDevice {
  ReplicaDevice(const std::filesystem::path& root, const std::string& name)
      : secrets(std::make_shared<KeychainIdentityStore>(name, true)),
        vault(std::make_shared<DeviceIdentityVault>(secrets, root / name / "Identity")),
        identity(vault->create()),
        directory(root / name / "Database") {}

  SecureReplicaStore open() const { return SecureReplicaStore(directory, vault); }
  std::filesystem::path file() const { return directory / SecureReplicaStore::fileName; }
  // The group record stored in row `id`, read beside the store as another
  // connection would, and a record sealed into row `row` in its place.
  StoredGroup storedGroup(const encoding::Uuid& id) const;
  void replaceGroup(const StoredGroup& record, const encoding::Uuid& row) const;

  std::shared_ptr<KeychainIdentityStore> secrets;
  std::shared_ptr<DeviceIdentityVault> vault;
  DeviceIdentity identity;
  std::filesystem::path directory;
};

// Every row the pairing operations can touch (pending approvals, grants,
// accepted sessions, groups), read by a connection of its own.
inline std::vector<Bytes> pairingRows(const ReplicaDevice& device) {
  ReplicaDatabase database(device.file());
  std::vector<Bytes> out;
  for (const char* sql : {"SELECT CAST(session||group_id||expires||hex(sealed) AS BLOB) FROM pending ORDER BY session",
                          "SELECT CAST(session||expires||hex(wire) AS BLOB) FROM grants ORDER BY session",
                          "SELECT CAST(session||expires AS BLOB) FROM consumed_pairs ORDER BY session",
                          "SELECT CAST(id||hex(sealed) AS BLOB) FROM groups ORDER BY id"}) {
    out.push_back(bytesOf(sql));
    for (Bytes& row : database.blobs(sql)) out.push_back(std::move(row));
  }
  return out;
}

}  // namespace quillix::testing
