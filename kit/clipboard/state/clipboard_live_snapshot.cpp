#include "kit/clipboard/state/clipboard_live_snapshot.h"

#include <numeric>
#include <utility>

#include "kit/clipboard/live/clipboard_live_json.h"
#include "platform/encoding/base64.h"
#include "platform/json/json_read.h"

namespace quillix {
namespace {

template <typename Record>
json::Value arrayOf(const std::vector<Record>& records) {
  json::Value array = json::Value::array();
  for (const auto& record : records) array.push_back(record.toJson());
  return array;
}

template <typename Record>
std::vector<Record> listOf(const json::Value& object, std::string_view key) {
  std::vector<Record> records;
  for (const auto& item : json::asArray(json::member(object, key))) records.push_back(Record::fromJson(item));
  return records;
}

template <typename Value>
std::map<std::string, Value> mapOf(const json::Value& object, std::string_view key) {
  std::map<std::string, Value> map;
  for (const auto& [name, item] : json::asObject(json::member(object, key)).items()) {
    map.emplace(name, json::read<Value>(item));
  }
  return map;
}

template <typename Value>
std::optional<Value> optionalOf(const json::Value& object, std::string_view key) {
  const json::Value* value = clipboardLive::optionalMember(object, key);
  if (value == nullptr) return std::nullopt;
  return json::read<Value>(*value);
}

}  // namespace

json::Value ClipboardLivePending::toJson() const { return {{"envelope", envelope_.toJson()}}; }

ClipboardLivePending ClipboardLivePending::fromJson(const json::Value& value) {
  return ClipboardLivePending(ClipboardLiveEnvelope::fromJson(json::member(value, "envelope")));
}

json::Value ClipboardLiveSnapshot::toJson() const {
  json::Value receiptsObject = json::Value::object();
  for (const auto& [key, digest] : receipts) receiptsObject[key] = encoding::base64(digest);
  json::Value object{{"configuration", configuration.toJson()},
                     {"pending", arrayOf(pending)},
                     {"received", arrayOf(received)},
                     {"compat", arrayOf(compat)},
                     {"failed", arrayOf(failed)},
                     {"seen", json::Value(seen)},
                     {"receipts", std::move(receiptsObject)},
                     {"revision", revision}};
  if (cursor) object["cursor"] = *cursor;
  if (lease) object["lease"] = lease->text();
  if (leaseUntil) object["leaseUntil"] = *leaseUntil;
  if (lastLocalVersion) object["lastLocalVersion"] = *lastLocalVersion;
  if (lastLocalDigest) object["lastLocalDigest"] = encoding::base64(*lastLocalDigest);
  if (lastLocalEvent) object["lastLocalEvent"] = lastLocalEvent->text();
  return object;
}

ClipboardLiveSnapshot ClipboardLiveSnapshot::fromJson(const json::Value& value) {
  ClipboardLiveSnapshot snapshot(ClipboardLiveConfiguration::fromJson(json::member(value, "configuration")));
  snapshot.cursor = optionalOf<std::uint64_t>(value, "cursor");
  snapshot.pending = listOf<ClipboardLivePending>(value, "pending");
  snapshot.received = listOf<ReceivedClipboard>(value, "received");
  snapshot.compat = listOf<ReceivedClipboard>(value, "compat");
  snapshot.failed = listOf<ClipboardLivePending>(value, "failed");
  snapshot.seen = mapOf<std::uint64_t>(value, "seen");
  snapshot.receipts = mapOf<Bytes>(value, "receipts");
  snapshot.revision = json::read<std::uint64_t>(value, "revision");
  snapshot.lease = optionalOf<encoding::Uuid>(value, "lease");
  snapshot.leaseUntil = optionalOf<std::uint64_t>(value, "leaseUntil");
  snapshot.lastLocalVersion = optionalOf<std::int64_t>(value, "lastLocalVersion");
  snapshot.lastLocalDigest = optionalOf<Bytes>(value, "lastLocalDigest");
  snapshot.lastLocalEvent = optionalOf<encoding::Uuid>(value, "lastLocalEvent");
  return snapshot;
}

void keepNewestClips(std::vector<ReceivedClipboard>& clips, std::size_t count, std::size_t bytes) {
  if (clips.size() > count) clips.erase(clips.begin(), clips.end() - static_cast<std::ptrdiff_t>(count));
  // The compact array: brackets, the items and a comma between two.
  std::vector<std::size_t> lengths;
  for (const auto& clip : clips) lengths.push_back(json::write(clip.toJson()).size());
  std::size_t total = std::accumulate(lengths.begin(), lengths.end(), std::size_t{2});
  if (!lengths.empty()) total += lengths.size() - 1;
  std::size_t dropped = 0;
  while (total > bytes && dropped < clips.size()) {
    total -= lengths[dropped] + (dropped + 1 < clips.size() ? 1 : 0);
    ++dropped;
  }
  clips.erase(clips.begin(), clips.begin() + static_cast<std::ptrdiff_t>(dropped));
}

}  // namespace quillix
