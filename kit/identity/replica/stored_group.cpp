#include "kit/identity/replica/stored_group.h"

#include <optional>

#include "kit/identity/replica/replica_store_error.h"
#include "kit/identity/replica/sealed_record.h"
#include "platform/encoding/base64.h"
#include "platform/json/json_read.h"
#include "platform/json/json_stream_read.h"
#include "platform/json/json_text.h"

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

std::string StoredGroup::toText() const {
  json::TextSink sink(SealedRecord::maximumPlaintext, [] { fail(ReplicaStoreError::quota); });
  json::Value items = json::Value::array();
  for (const auto& item : clipboard) items.push_back(item.toJson());
  // Members in the order the JSON writer sorts them.
  sink.append("{\"anchor\":");
  sink.append(json::write(anchor.toJson()));
  sink.append(",\"clipboard\":");
  sink.append(json::write(items));
  sink.append(",\"learning\":");
  learning.writeStored(sink);
  sink.append(",\"ledger\":");
  sink.append(json::write(ledger.toJson()));
  sink.append(",\"master\":");
  json::writeString(sink, encoding::base64(master));
  sink.append(",\"membership\":");
  sink.append(json::write(membership.toJson()));
  sink.push('}');
  return std::move(sink.text());
}

StoredGroup StoredGroup::fromText(std::string_view text) {
  return json::decodeStrictly(text, [](json::Reader& reader) {
    json::Value anchor, membership, master, ledger, clipboard;
    std::optional<LearningModel> learning;
    const auto parsed = [&reader](json::Value& into) {
      return [&reader, &into] { into = json::parse(reader.valueText()); };
    };
    json::Field fields[] = {{"anchor", parsed(anchor), {}},
                            {"membership", parsed(membership), {}},
                            {"master", parsed(master), {}},
                            {"learning", [&] { learning = LearningModel::readStored(reader); }, {}},
                            {"ledger", parsed(ledger), {}},
                            {"clipboard", parsed(clipboard), {}}};
    json::readFields(reader, fields);
    // Checked member by member in this order, as a reader of the whole tree would.
    fields[0].member.require();
    auto readAnchor = MembershipAnchor::fromJson(anchor);
    fields[1].member.require();
    auto readMembership = SignedMembership::fromJson(membership);
    fields[2].member.require();
    auto readMaster = json::read<Bytes>(master);
    fields[3].member.require();
    fields[4].member.require();
    StoredGroup record{std::move(readAnchor), std::move(readMembership), std::move(readMaster), std::move(*learning),
                       ReplayLedger::fromJson(ledger), {}};
    fields[5].member.require();
    for (const auto& item : json::asArray(clipboard)) record.clipboard.push_back(ReceivedClipboard::fromJson(item));
    return record;
  });
}

}  // namespace quillix
