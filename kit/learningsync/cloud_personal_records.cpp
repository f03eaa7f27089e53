#include "kit/learningsync/cloud_personal_records.h"

#include "kit/cloud/rpc/wire_json.h"
#include "kit/learning/archive/record_json.h"
#include "platform/json/json_error.h"
#include "platform/failure.h"
#include "platform/json/json_members.h"
#include "platform/json/json_read.h"

namespace quillix {
namespace {

LogicalVersion readVersion(const json::Value& value) {
  return {json::read<std::uint64_t>(value, "sequence"), json::read<std::string>(value, "device")};
}

PersonalLexiconEntry readEntry(const json::Value& value) {
  PersonalLexiconEntry entry;
  entry.id = json::read<encoding::Uuid>(value, "id");
  const auto kind = PersonalLexiconEntry::kindNamed(json::read<std::string>(value, "kind"));
  if (!kind) fail(json::JsonError::invalidValue);
  entry.kind = *kind;
  entry.text = json::read<std::string>(value, "text");
  entry.trigger = json::read<std::string>(value, "trigger");
  return entry;
}

}  // namespace

CloudPersonalRecord::CloudPersonalRecord(std::string id, const PersonalLexiconSync::Record& record)
    : id(std::move(id)),
      entry(record.entry),
      deleted(record.deleted),
      revision(record.revision),
      created(record.created) {}

PersonalLexiconSync::Record CloudPersonalRecord::record() const { return {entry, deleted, revision, created}; }

CloudPersonalRecord CloudPersonalRecord::fromJson(const json::Value& value) {
  CloudPersonalRecord record;
  record.id = json::read<std::string>(value, "id");
  record.entry = readEntry(json::member(value, "entry"));
  record.deleted = json::read<bool>(value, "deleted");
  record.revision = readVersion(json::member(value, "revision"));
  record.created = readVersion(json::member(value, "created"));
  return record;
}

json::Value toJson(const CloudPersonalRecord& record) {
  json::Value object = toJson(record.record());
  object["id"] = record.id;
  return object;
}

CloudPersonalPage CloudPersonalPage::fromJson(const json::Value& value) {
  CloudPersonalPage page;
  page.records = cloudwire::readList(json::member(value, "records"), CloudPersonalRecord::fromJson);
  page.version = json::read<std::uint64_t>(value, "version");
  page.nextVersion = json::read<std::uint64_t>(value, "next_version");
  page.hasMore = json::read<bool>(value, "has_more");
  return page;
}

json::Value toJson(const CloudPersonalPage& page) {
  return {{"records", cloudwire::listToJson(page.records)},
          {"version", page.version},
          {"next_version", page.nextVersion},
          {"has_more", page.hasMore}};
}

CloudPersonalPutResult CloudPersonalPutResult::fromJson(const json::Value& value) {
  return {json::read<bool>(value, "accepted"), json::read<std::int64_t>(value, "applied"),
          json::read<std::uint64_t>(value, "version")};
}

json::Value toJson(const CloudPersonalPutResult& result) {
  return {{"accepted", result.accepted}, {"applied", result.applied}, {"version", result.version}};
}

CloudPersonalProgress CloudPersonalProgress::fromJson(const json::Value& value) {
  CloudPersonalProgress progress(json::read<std::string>(value, "scope"));
  progress.pulled = json::read<std::uint64_t>(value, "pulled");
  for (const auto& [key, digest] : json::asObject(json::member(value, "acked")).items()) {
    progress.acked.emplace(key, json::read<std::string>(digest));
  }
  return progress;
}

CloudPersonalProgress CloudPersonalProgress::decode(ByteView stored) {
  return fromJson(json::parseMembers(stored, {"scope", "pulled", "acked"}));
}

json::Value toJson(const CloudPersonalProgress& progress) {
  json::Value acked = json::Value::object();
  for (const auto& [key, digest] : progress.acked) acked[key] = digest;
  return {{"scope", progress.scope}, {"pulled", progress.pulled}, {"acked", std::move(acked)}};
}

}  // namespace quillix
