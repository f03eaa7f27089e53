#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "kit/learning/model/personal_lexicon_sync.h"
#include "platform/json/json.h"
#include "platform/json/json_members.h"

namespace quillix {

// One personal-lexicon record as the cloud learning service keeps it: the
// record with the key it is stored under in the set.
struct CloudPersonalRecord {
  std::string id;
  PersonalLexiconEntry entry;
  bool deleted = false;
  LogicalVersion revision;
  LogicalVersion created;

  CloudPersonalRecord() = default;
  CloudPersonalRecord(std::string id, const PersonalLexiconSync::Record& record);
  PersonalLexiconSync::Record record() const;

  // Every member required, unknown members ignored; the JSON reader's errors.
  static CloudPersonalRecord fromJson(const json::Value& value);
  static const json::Kept readMembers[5];
  friend bool operator==(const CloudPersonalRecord&, const CloudPersonalRecord&) = default;
};

// One page of a download: the records after the version asked for.
struct CloudPersonalPage {
  std::vector<CloudPersonalRecord> records;
  std::uint64_t nextVersion = 0;
  std::uint64_t version = 0;
  bool hasMore = false;

  static CloudPersonalPage fromJson(const json::Value& value);
  static const json::Kept readMembers[4];
  friend bool operator==(const CloudPersonalPage&, const CloudPersonalPage&) = default;
};

// The answer to an upload.
struct CloudPersonalPutResult {
  bool accepted = false;
  std::int64_t applied = 0;
  std::uint64_t version = 0;

  static CloudPersonalPutResult fromJson(const json::Value& value);
  static const json::Kept readMembers[3];
  friend bool operator==(const CloudPersonalPutResult&, const CloudPersonalPutResult&) = default;
};

// What this device has exchanged with the service, valid only for `scope`:
// the version downloaded up to and, per record key, the digest of the
// record as last uploaded or downloaded.
struct CloudPersonalProgress {
  std::string scope;
  std::uint64_t pulled = 0;
  std::map<std::string, std::string, std::less<>> acked;

  CloudPersonalProgress() = default;
  explicit CloudPersonalProgress(std::string scope) : scope(std::move(scope)) {}

  // Standard Base64 of SHA-256 over the record's JSON with sorted keys and
  // "/" escaped; it never depends on the key the record is stored under.
  static std::string digest(const PersonalLexiconSync::Record& record);
  // The records whose digest is not the acknowledged one, in key order.
  std::vector<CloudPersonalRecord> pending(const PersonalLexiconSync& set) const;
  // A downloaded page as a validated record set of version 1: `invalid` for
  // a record whose id is not its entry's UUID, else the set's own refusal.
  static PersonalLexiconSync incoming(const std::vector<CloudPersonalRecord>& records);

  static CloudPersonalProgress fromJson(const json::Value& value);
  // The stored text, holding only the members read.
  static CloudPersonalProgress decode(ByteView stored);
  friend bool operator==(const CloudPersonalProgress&, const CloudPersonalProgress&) = default;
};

json::Value toJson(const CloudPersonalRecord& record);
json::Value toJson(const CloudPersonalPage& page);
json::Value toJson(const CloudPersonalPutResult& result);
json::Value toJson(const CloudPersonalProgress& progress);

inline constexpr json::Kept CloudPersonalRecord::readMembers[5] = {
    {"id"}, {"entry"}, {"deleted"}, {"revision"}, {"created"}};
inline constexpr json::Kept CloudPersonalPage::readMembers[4] = {
    {"records", json::Kept::list, CloudPersonalRecord::readMembers}, {"version"}, {"next_version"}, {"has_more"}};
inline constexpr json::Kept CloudPersonalPutResult::readMembers[3] = {{"accepted"}, {"applied"}, {"version"}};

}  // namespace quillix
