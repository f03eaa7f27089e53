#include "testing/replica_fixtures.h"

#include "kit/identity/replica/replica_database.h"
#include "kit/identity/replica/sealed_record.h"

namespace quillix::testing {

StoredGroup ReplicaDevice::storedGroup(const encoding::Uuid& id) const {
  ReplicaDatabase database(file());
  const auto rows = database.blobs("SELECT sealed FROM groups WHERE id=?", {ReplicaValue::text(id.text())});
  return StoredGroup::fromText(SealedRecord(identity.storageKey(), identity.device()).openText(rows.at(0), "group", id));
}

void ReplicaDevice::replaceGroup(const StoredGroup& record, const encoding::Uuid& row) const {
  ReplicaDatabase database(file());
  const Bytes sealed = SealedRecord(identity.storageKey(), identity.device()).sealText(record.toText(), "group", row);
  database.run("UPDATE groups SET sealed=? WHERE id=?", {ReplicaValue::blob(sealed), ReplicaValue::text(row.text())});
}

}  // namespace quillix::testing
