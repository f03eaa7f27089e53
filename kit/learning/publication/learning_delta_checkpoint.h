#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "platform/bytes.h"
#include "platform/encoding/uuid.h"
#include "platform/json/json.h"

namespace quillix {

// Digests of the learning last published to a sync group at one membership
// epoch: one per learned entry and per personal-lexicon record.
struct LearningDeltaCheckpoint {
  using Digests = std::map<std::string, Bytes, std::less<>>;

  std::int64_t version = 2;
  encoding::Uuid group;
  std::uint64_t epoch = 0;
  // Base64 of the SHA-256 of an entry id, to the SHA-256 of the entry.
  Digests entries;
  std::optional<Bytes> personalDigest;
  // Record key to the SHA-256 of the record.
  std::optional<Digests> personalEntries;

  json::Value toJson() const;
  static LearningDeltaCheckpoint fromJson(const json::Value& value);
  // The stored text, holding only the members read.
  static LearningDeltaCheckpoint decode(ByteView stored);

  friend bool operator==(const LearningDeltaCheckpoint&, const LearningDeltaCheckpoint&) = default;
};

}  // namespace quillix
