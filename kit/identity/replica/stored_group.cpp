#include "kit/identity/replica/stored_group.h"

#include "kit/identity/replica/replica_store_error.h"
#include "platform/encoding/base64.h"
#include "platform/json/json_read.h"

namespace quillix {

StoredGroup StoredGroup::fresh(const GroupSetup& setup) {
  const auto& key = setup.key().bytes();
  return {setup.membership().anchor(), setup.membership().statement(), Bytes(key.begin(), key.end()),
          LearningModel(LearningCapacityProfiles::expanded10000()), ReplayLedger(), {}};
}

GroupSetup StoredGroup::setup() const {
  if (master.size() != 32) fail(ReplicaStoreError::corrupt);
  return GroupSetup(anchor.verify(membership), crypto::SymmetricKey(ByteView(master)));
}

json::Value StoredGroup::toJson() const {
  json::Value items = json::Value::array();
  for (const auto& item : clipboard) items.push_back(item.toJson());
  return {{"anchor", anchor.toJson()},           {"membership", membership.toJson()},
          {"master", encoding::base64(master)},  {"learning", learning.stored()},
          {"ledger", ledger.toJson()},           {"clipboard", std::move(items)}};
}

StoredGroup StoredGroup::fromJson(const json::Value& value) {
  StoredGroup record{MembershipAnchor::fromJson(json::member(value, "anchor")),
                     SignedMembership::fromJson(json::member(value, "membership")),
                     json::read<Bytes>(value, "master"),
                     LearningModel::fromStored(json::write(json::member(value, "learning"))),
                     ReplayLedger::fromJson(json::member(value, "ledger")),
                     {}};
  for (const auto& item : json::asArray(json::member(value, "clipboard"))) {
    record.clipboard.push_back(ReceivedClipboard::fromJson(item));
  }
  return record;
}

}  // namespace quillix
