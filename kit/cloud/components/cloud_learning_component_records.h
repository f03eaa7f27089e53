#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kit/learning/model/learning_entry.h"
#include "platform/encoding/uuid.h"
#include "platform/json/json.h"
#include "platform/json/json_members.h"

namespace quillix {

// The records of the component path as they travel. A component record is a
// `LearningEntry` whose counts hold only its producer's own count, in the
// learned words' JSON form. Readers take every key with its type, ignore
// unknown keys and check nothing else (the JSON layer's errors); writers
// emit every key.

// One upload of part of a producer's component.
struct CloudLearningComponentPublication {
  std::uint64_t generation = 0;
  std::uint64_t consentVersion = 0;
  encoding::Uuid installationID;
  encoding::Uuid producerID;
  encoding::Uuid publicationID;
  std::string historyMode;
  std::vector<LearningEntry> records;

  static CloudLearningComponentPublication fromJson(const json::Value& value);
  friend bool operator==(const CloudLearningComponentPublication&, const CloudLearningComponentPublication&) = default;
};
json::Value toJson(const CloudLearningComponentPublication& publication);

// The service's acceptance of one publication.
struct CloudLearningComponentReceipt {
  encoding::Uuid acceptedPublicationID;
  encoding::Uuid producerID;
  std::uint64_t producerRevision = 0;
  std::uint64_t generation = 0;
  std::uint64_t consentVersion = 0;
  std::int64_t changedRecords = 0;
  std::string componentDigest;

  static CloudLearningComponentReceipt fromJson(const json::Value& value);
  static const json::Kept readMembers[7];
  friend bool operator==(const CloudLearningComponentReceipt&, const CloudLearningComponentReceipt&) = default;
};
json::Value toJson(const CloudLearningComponentReceipt& receipt);

// The service's copy of one producer's component.
struct CloudLearningComponentSnapshot {
  bool exists = false;
  encoding::Uuid producerID;
  std::uint64_t producerRevision = 0;
  std::string componentDigest;
  std::vector<LearningEntry> records;

  static CloudLearningComponentSnapshot fromJson(const json::Value& value);
  static const json::Kept readMembers[5];
};
json::Value toJson(const CloudLearningComponentSnapshot& snapshot);

// The history modes of a publication: while the baseline goes up, and after it.
inline constexpr std::string_view kHistoricalUndated = "historical_undated";
inline constexpr std::string_view kIncremental = "incremental";

// A learned word from its JSON form, with the JSON layer's errors.
LearningEntry componentRecordFromJson(const json::Value& value);

// The members `componentRecordFromJson` reads of one record.
inline constexpr json::Kept kComponentRecordMembers[7] = {{"reading"}, {"text"},   {"generation"}, {"deleted"},
                                                          {"counts"},  {"pinned"}, {"pinVersion"}};
inline constexpr json::Kept CloudLearningComponentReceipt::readMembers[7] = {
    {"accepted_publication_id"}, {"producer_id"},      {"producer_revision"}, {"generation"},
    {"consent_version"},         {"changed_records"}, {"component_digest"}};
inline constexpr json::Kept CloudLearningComponentSnapshot::readMembers[5] = {
    {"exists"},
    {"records", json::Kept::list, kComponentRecordMembers},
    {"producer_id"},
    {"producer_revision"},
    {"component_digest"}};

}  // namespace quillix
